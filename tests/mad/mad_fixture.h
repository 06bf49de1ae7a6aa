#pragma once
// Shared frame of the MAD tests: the framework's hooks on the system heap, debug messages and
// abort messages captured, and helpers to build pictures and streams.

#include "platform/os/host.h"
#include "lib/system/real.h"
#include "source/shell/rcmp/mad_codec.h"
#include "tools/mad/mad_feed.h"
#include "tools/mad/mad_writer.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace mad_test {

using tools::mad::BitWriter;
using tools::mad::Picture;

inline std::string& Reports() {
    static std::string text;
    return text;
}
inline std::string& Aborts() {
    static std::string text;
    return text;
}

inline void captureAbort(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    Aborts() += text;
}

inline int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

class MadTest : public testing::Test {
protected:
    void SetUp() override {
        RCMP::rcmp_sys.SetREALDefaults();
        Reports().clear();
        Aborts().clear();
        platform::set_report_sink([](const char* text) { Reports() += text; });
        m_logging = platform::logging();
        platform::set_logging(true);
        m_abort = REAL_aborthandler;
        REAL_aborthandler = captureAbort;
    }
    void TearDown() override {
        REAL_aborthandler = m_abort;
        platform::set_logging(m_logging);
        platform::set_report_sink(nullptr);
    }

private:
    bool m_logging = false;
    REAL_ABORTFUNC m_abort = nullptr;
};

// The 16 x 16 macroblock at (x, y) of a picture's three planes, as one byte string.
inline std::string macroblockOf(const Picture& p, int x, int y) {
    std::string s;
    for (int i = 0; i < 16; i++)
        s.append(reinterpret_cast<const char*>(p.y.data()) + (y + i) * p.width + x, 16);
    int cw = p.width / 2;
    for (const std::vector<u8>* plane : {&p.u, &p.v})
        for (int i = 0; i < 8; i++)
            s.append(reinterpret_cast<const char*>(plane->data()) + (y / 2 + i) * cw + x / 2, 8);
    return s;
}

// A frame's planes as a Picture (a copy).
inline Picture pictureOf(const RCMP::FRAME* frame) {
    MAD_PICTURE view = static_cast<const RCMP::MAD_FRAME*>(frame)->Picture();
    Picture p(view.width, view.height);
    p.y.assign(view.y, view.y + p.y.size());
    p.u.assign(view.u, view.u + p.u.size());
    p.v.assign(view.v, view.v + p.v.size());
    return p;
}

} // namespace mad_test
