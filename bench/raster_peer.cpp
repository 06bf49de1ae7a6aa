// The rasteriser beside a measured peer, in the same run: every workload of bench/raster_frames.h drawn
// by our rasteriser and by Mesa's llvmpipe with one rasteriser thread (EGL without a surface, an
// off-screen frame buffer, fixed-function GL, glFinish after each frame). Both draw the same frames:
// 640 x 448, the same vertices, textures, filters, blending, fog and depth tests. Rates are per second
// of processor time, so that a busy machine costs both sides alike: our rasteriser's thread's, and the
// whole process's for the peer (its rasteriser thread included; a thread of the peer's that lingers
// after a frame would otherwise count against ours). At the end a table gives both throughputs (the best of
// the repetitions) and their ratio, ours over the peer's.
//
// The peer side is built only where EGL and GL were found (libegl-dev, libgl1-mesa-dev); elsewhere, or
// when the library found is not llvmpipe, its benchmarks are left out with a message on the standard
// error and the table says "skipped".

#include "bench/raster_frames.h"
#include "platform/gx/raster/raster_internal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#if SHOOTER_PEER_GL
#define GL_GLEXT_PROTOTYPES 0
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>
#include <unistd.h>
#endif

using namespace raster_bench;

namespace {

constexpr u32 REPETITIONS = 5;

// Work in one frame: pixels shaded (full-screen layers) or triangles drawn.
f64 frame_work(const Workload& w) {
    return w.perTriangle ? static_cast<f64>(w.vertices.size() / 3) : static_cast<f64>(W) * H * 8;
}

void report(benchmark::State& state, const Workload& w, u64 frames) {
    state.counters["rate"] =
        benchmark::Counter(frame_work(w) * static_cast<f64>(frames), benchmark::Counter::kIsRate);
    state.SetLabel(std::string(w.perTriangle ? "triangles/s; " : "pixels/s; ") + w.label);
}

void ours(benchmark::State& state, const Workload& w) {
    gx::raster::detail::set_tiling(std::getenv("SHOOTER_NO_TILES") == nullptr);
    Setup su(w.look);
    u64 frames = 0;
    for (auto _ : state) {
        su.clear();
        su.r.draw(su.s, w.prim, w.vertices.data(), static_cast<u32>(w.vertices.size()));
        ++frames;
    }
    report(state, w, frames);
}

#if SHOOTER_PEER_GL

// The peer: one GL context without a surface, drawing into a frame buffer object of W x H.
class Peer {
public:
    static Peer& get() {
        static Peer p;
        return p;
    }
    const std::string& failure() const { return m_failure; }
    const std::string& renderer() const { return m_renderer; }

    // Uploads the workload's vertices and sets the fixed-function state of its look.
    void prepare(const Workload& w) {
        struct GlVertex {
            f32 pos[3];
            u8 colour[4];
            f32 tex0[2], tex1[2];
        };
        std::vector<GlVertex> v(w.vertices.size());
        for (size_t i = 0; i < v.size(); ++i) {
            const Vertex& s = w.vertices[i];
            std::copy(s.pos, s.pos + 3, v[i].pos);
            std::copy(s.colour[0], s.colour[0] + 4, v[i].colour);
            std::copy(s.tex[0], s.tex[0] + 2, v[i].tex0);
            std::copy(s.tex[1], s.tex[1] + 2, v[i].tex1);
        }
        m_count = static_cast<GLsizei>(v.size());
        m_prim = w.prim == GX_QUADS ? GL_QUADS : GL_TRIANGLES;
        m_bindBuffer(GL_ARRAY_BUFFER, m_vbo);
        m_bufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(GlVertex)), v.data(),
                     GL_STATIC_DRAW);
        const auto at = [](size_t offset) { return reinterpret_cast<const void*>(offset); };
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(3, GL_FLOAT, sizeof(GlVertex), at(offsetof(GlVertex, pos)));
        glEnableClientState(GL_COLOR_ARRAY);
        glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(GlVertex), at(offsetof(GlVertex, colour)));
        for (u32 unit = 0; unit < 2; ++unit) {
            glClientActiveTexture(GL_TEXTURE0 + unit);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(2, GL_FLOAT, sizeof(GlVertex),
                              at(unit ? offsetof(GlVertex, tex1) : offsetof(GlVertex, tex0)));
        }

        glViewport(0, 0, W, H);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, W, H, 0, 0, -1); // pixel space, z 0..1 to depth 0..1
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        m_depthWrite = GL_TRUE;
        glDisable(GL_BLEND);
        glDisable(GL_FOG);
        glClearColor(0, 0, 0, 1);
        glClearDepth(1);

        glActiveTexture(GL_TEXTURE1);
        glDisable(GL_TEXTURE_2D);
        glActiveTexture(GL_TEXTURE0);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, m_tex[0]);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        GLint minFilter = GL_LINEAR, magFilter = GL_LINEAR;
        switch (w.look) {
        case Look::Nearest:
            minFilter = magFilter = GL_NEAREST;
            break;
        case Look::Blended:
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            m_depthWrite = GL_FALSE;
            break;
        case Look::Fogged: {
            glEnable(GL_FOG);
            glFogi(GL_FOG_MODE, GL_LINEAR);
            glFogf(GL_FOG_START, 0);
            glFogf(GL_FOG_END, 1);
            const GLfloat colour[4] = {90 / 255.0f, 110 / 255.0f, 140 / 255.0f, 1};
            glFogfv(GL_FOG_COLOR, colour);
            break;
        }
        case Look::TwoStage: {
            minFilter = GL_LINEAR_MIPMAP_NEAREST;
            // Stage 1: the previous colour and the second texture halfway between, times two.
            glActiveTexture(GL_TEXTURE1);
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, m_tex[1]);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
            const GLfloat half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
            glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, half);
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
            glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE);
            glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB, GL_PREVIOUS);
            glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_RGB, GL_TEXTURE);
            glTexEnvi(GL_TEXTURE_ENV, GL_SRC2_RGB, GL_CONSTANT);
            glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_ALPHA);
            glTexEnvi(GL_TEXTURE_ENV, GL_RGB_SCALE, 2);
            glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
            glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_ALPHA, GL_PREVIOUS);
            glActiveTexture(GL_TEXTURE0);
            break;
        }
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
    }

    void frame() {
        glDepthMask(GL_TRUE); // a clear writes depth only through the mask
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDepthMask(m_depthWrite);
        glDrawArrays(m_prim, 0, m_count);
        glFinish();
    }

    // Share of the frame's pixels within 8 of ours in every colour channel (a check that both sides
    // draw the same picture; rounding and filtering differ a little).
    f64 agreement(const Efb& efb) {
        std::vector<u8> rgba(static_cast<size_t>(W) * H * 4);
        glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        u64 close = 0;
        for (u32 y = 0; y < H; ++y)
            for (u32 x = 0; x < W; ++x) {
                const u8* p = &rgba[(static_cast<size_t>(H - 1 - y) * W + x) * 4]; // GL rows go up
                const Texel c = efb.colour(x, y);
                bool near = true;
                for (u32 k = 0; k < 3; ++k)
                    near &= std::abs(static_cast<int>(p[k]) - static_cast<int>((c >> (8 * k)) & 0xFF)) <= 8;
                close += near;
            }
        return 100.0 * static_cast<f64>(close) / (static_cast<f64>(W) * H);
    }

private:
    Peer() { setup(); }

    void setup() {
        // One rasteriser thread, the software driver whatever the machine has.
        setenv("LP_NUM_THREADS", "1", 1);
        setenv("GALLIUM_DRIVER", "llvmpipe", 1);
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        const auto getDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getDisplay) return fail("EGL has no eglGetPlatformDisplayEXT");
        m_display = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0, minor = 0;
        if (m_display == EGL_NO_DISPLAY || !eglInitialize(m_display, &major, &minor))
            return fail("no surfaceless EGL display");
        if (!eglBindAPI(EGL_OPENGL_API)) return fail("EGL cannot bind desktop GL");
        // No surface is drawn to: any config that renders desktop GL, or none where the library
        // allows a context without one.
        const EGLint want[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, EGL_DONT_CARE,
                               EGL_NONE};
        EGLConfig config = EGL_NO_CONFIG_KHR;
        EGLint n = 0;
        if (!eglChooseConfig(m_display, want, &config, 1, &n) || n < 1) config = EGL_NO_CONFIG_KHR;
        m_context = eglCreateContext(m_display, config, EGL_NO_CONTEXT, nullptr);
        if (m_context == EGL_NO_CONTEXT) return fail("no GL context");
        if (!eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context))
            return fail("cannot make the context current without a surface");
        const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        m_renderer = renderer ? renderer : "";
        if (m_renderer.find("llvmpipe") == std::string::npos)
            return fail("the GL found is not llvmpipe (" + m_renderer + ")");

        load(m_genFramebuffers, "glGenFramebuffers");
        load(m_bindFramebuffer, "glBindFramebuffer");
        load(m_genRenderbuffers, "glGenRenderbuffers");
        load(m_bindRenderbuffer, "glBindRenderbuffer");
        load(m_renderbufferStorage, "glRenderbufferStorage");
        load(m_framebufferRenderbuffer, "glFramebufferRenderbuffer");
        load(m_checkFramebufferStatus, "glCheckFramebufferStatus");
        load(m_genBuffers, "glGenBuffers");
        load(m_bindBuffer, "glBindBuffer");
        load(m_bufferData, "glBufferData");
        if (!m_failure.empty()) return;

        GLuint fbo = 0, rb[2] = {};
        m_genFramebuffers(1, &fbo);
        m_bindFramebuffer(GL_FRAMEBUFFER, fbo);
        m_genRenderbuffers(2, rb);
        m_bindRenderbuffer(GL_RENDERBUFFER, rb[0]);
        m_renderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, W, H);
        m_framebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb[0]);
        m_bindRenderbuffer(GL_RENDERBUFFER, rb[1]);
        m_renderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, W, H);
        m_framebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, rb[1]);
        if (m_checkFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            return fail("the off-screen frame buffer is incomplete");
        glDrawBuffer(GL_COLOR_ATTACHMENT0);
        glReadBuffer(GL_COLOR_ATTACHMENT0);

        // The same textures as ours: every level, texels in memory order R, G, B, A.
        Texture t[2];
        noise_textures(t[0], t[1]);
        glGenTextures(2, m_tex);
        for (u32 k = 0; k < 2; ++k) {
            glBindTexture(GL_TEXTURE_2D, m_tex[k]);
            for (u32 level = 0; level < t[k].levels; ++level)
                glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), GL_RGBA8,
                             static_cast<GLsizei>(gx::tex::level_side(t[k].width, level)),
                             static_cast<GLsizei>(gx::tex::level_side(t[k].height, level)), 0, GL_RGBA,
                             GL_UNSIGNED_BYTE, t[k].level(level));
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(t[k].levels - 1));
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        }
        m_genBuffers(1, &m_vbo);
        if (glGetError() != GL_NO_ERROR) fail("GL reported an error while setting up");
    }

    template <class F> void load(F& f, const char* name) {
        f = reinterpret_cast<F>(eglGetProcAddress(name));
        if (!f) fail(std::string("GL has no ") + name);
    }
    void fail(const std::string& why) {
        if (m_failure.empty()) m_failure = why;
    }

    std::string m_failure, m_renderer;
    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLContext m_context = EGL_NO_CONTEXT;
    GLuint m_tex[2] = {};
    GLuint m_vbo = 0;
    GLsizei m_count = 0;
    GLenum m_prim = GL_TRIANGLES;
    GLboolean m_depthWrite = GL_TRUE;
    PFNGLGENFRAMEBUFFERSPROC m_genFramebuffers = nullptr;
    PFNGLBINDFRAMEBUFFERPROC m_bindFramebuffer = nullptr;
    PFNGLGENRENDERBUFFERSPROC m_genRenderbuffers = nullptr;
    PFNGLBINDRENDERBUFFERPROC m_bindRenderbuffer = nullptr;
    PFNGLRENDERBUFFERSTORAGEPROC m_renderbufferStorage = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFERPROC m_framebufferRenderbuffer = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC m_checkFramebufferStatus = nullptr;
    PFNGLGENBUFFERSPROC m_genBuffers = nullptr;
    PFNGLBINDBUFFERPROC m_bindBuffer = nullptr;
    PFNGLBUFFERDATAPROC m_bufferData = nullptr;
};

void peer(benchmark::State& state, const Workload& w) {
    Peer& p = Peer::get();
    p.prepare(w);
    p.frame();
    Setup su(w.look);
    su.clear();
    su.r.draw(su.s, w.prim, w.vertices.data(), static_cast<u32>(w.vertices.size()));
    state.counters["agree_%"] = p.agreement(su.efb);
    u64 frames = 0;
    for (auto _ : state) {
        p.frame();
        ++frames;
    }
    report(state, w, frames);
}

// Why the peer cannot run here, or empty.
std::string peer_missing() {
    return Peer::get().failure();
}

// llvmpipe draws the triangle frame at about 0.52 or about 0.93 million triangles a second, decided
// per process by whether its large buffers happen to land on huge pages (with address randomisation
// off, always the slower). The C library asks for huge pages for its allocations when
// glibc.malloc.hugetlb=1, which gives the peer its faster speed in every process. The tunable is read
// as the program starts, so the program starts itself again with it; if it cannot, it runs as it is.
void give_peer_huge_pages(char** argv) {
    constexpr const char* TUNABLE = "glibc.malloc.hugetlb=1";
    const char* now = std::getenv("GLIBC_TUNABLES");
    if (now && std::strstr(now, "glibc.malloc.hugetlb")) return;
    const std::string value = now && *now ? std::string(now) + ":" + TUNABLE : std::string(TUNABLE);
    if (setenv("GLIBC_TUNABLES", value.c_str(), 1) != 0) return;
    execv("/proc/self/exe", argv);
}

#else

void peer(benchmark::State&, const Workload&) {}

std::string peer_missing() {
    return "built without EGL and GL (scripts/setup installs libegl-dev and libgl1-mesa-dev)";
}

void give_peer_huge_pages(char**) {}

#endif

// Console output, then a table of both sides per workload and their ratio.
class PeerTable : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
            const auto it = r.counters.find("rate");
            if (it == r.counters.end()) continue;
            f64& best = m_best[r.run_name.function_name];
            best = std::max(best, static_cast<f64>(it->second.value));
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-16s %14s %14s %7s  (best of the repetitions, M = millions a second)\n", "workload",
                    "ours", "llvmpipe x1", "ratio");
        // Three decimals: a workload counted in triangles runs at under a million a second, where
        // one decimal would be a step of a fifth of the figure.
        for (const Workload& w : workloads()) {
            const f64 a = m_best["ours/" + std::string(w.name)];
            const f64 b = m_best["llvmpipe/" + std::string(w.name)];
            const char* unit = w.perTriangle ? "Mtri" : "Mpix";
            if (b > 0)
                std::printf("%-16s %9.3f %s %9.3f %s %7.3f\n", w.name, a / 1e6, unit, b / 1e6, unit, a / b);
            else
                std::printf("%-16s %9.3f %s %14s %7s\n", w.name, a / 1e6, unit, "skipped", "-");
        }
    }

private:
    std::map<std::string, f64> m_best;
};

} // namespace

int main(int argc, char** argv) {
    give_peer_huge_pages(argv);
    static const std::vector<Workload> all = workloads();
    // A smoke run (under CTest) runs each benchmark once.
    const int repetitions = std::getenv("SHOOTER_BENCH_SMOKE") ? 1 : static_cast<int>(REPETITIONS);
    const std::string missing = peer_missing();
    if (!missing.empty()) std::fprintf(stderr, "llvmpipe skipped: %s\n", missing.c_str());
    // The two sides take turns, once per repetition, so that a busy spell of the machine falls on
    // both alike; the table takes each side's best. Each round runs every workload, so a workload's
    // repetitions are spread over the whole run: a spell of a few seconds in which the processor is
    // slow reaches only some of them.
    for (int rep = 0; rep < repetitions; ++rep)
        for (const Workload& w : all) {
            benchmark::RegisterBenchmark(("ours/" + std::string(w.name)).c_str(), [&w](benchmark::State& s) {
                ours(s, w);
            })->Unit(benchmark::kMillisecond);
            if (missing.empty())
                benchmark::RegisterBenchmark(("llvmpipe/" + std::string(w.name)).c_str(),
                                             [&w](benchmark::State& s) { peer(s, w); })
                    ->Unit(benchmark::kMillisecond)
                    ->MeasureProcessCPUTime();
        }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    PeerTable table;
    benchmark::RunSpecifiedBenchmarks(&table);
    benchmark::Shutdown();
    return 0;
}
