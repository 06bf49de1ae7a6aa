// Shared set-up of the input tests.
#include "tests/input/input_fixture.h"

#include "platform/os/host.h"
#include "source/shell/shellmanager.h"
#include "source/UserInterface/pausemenu.h"

namespace input_test {
namespace {

// The report sink captures nothing, so it reaches the text through this function; the string is
// built on first use and shared by all tests.
std::string& ReportText() {
    static std::string text;
    return text;
}

} // namespace

// Fields without a parameter stay zero, the error code among them, so the record reads as that of
// a working pad.
PADStatus Pad(u16 buttons, s8 stickX, s8 stickY, s8 substickX, s8 substickY, u8 triggerLeft, u8 triggerRight) {
    PADStatus s{};
    s.button = buttons;
    s.stickX = stickX;
    s.stickY = stickY;
    s.substickX = substickX;
    s.substickY = substickY;
    s.triggerLeft = triggerLeft;
    s.triggerRight = triggerRight;
    return s;
}

void InputTest::SetUp() {
    m_record = std::make_unique<SCoreGameSettings>();
    m_record->TotalReset();
    for (SPlayerProfile& profile : m_record->profiles)
        profile.TotalReset();
    // The old pointer is kept before the test's record takes its place, because TearDown has to
    // put it back.
    m_previousData = g_GameSettings.Data();
    g_GameSettings.SetData(m_record.get());
    m_flow = g_GameFlow;
    g_GameFlow = SGameFlow{};
    g_bInMultiplayerMode = 0;
    g_bCoopMultiplayer = 0;
    g_PauseScreen.m_bPaused = 0;

    ReportText().clear();
    platform::set_report_sink([](const char* text) { ReportText() += text; });
    m_logging = platform::logging();
    platform::set_logging(true);

    // A new manager has lost its key map, so the map is set after this assignment and not before
    // it.
    g_inputMgr = CInputManager();
    InputLoadDefaultKeymaps();
    g_inputMgr.SetKeymap(0, &g_keymap);
    pads = std::make_unique<console_test::PadSource>();
}

void InputTest::TearDown() {
    pads.reset();
    g_inputMgr = CInputManager();
    InputLoadDefaultKeymaps();
    g_PauseScreen.m_bPaused = 0;
    g_bInMultiplayerMode = 0;
    g_bCoopMultiplayer = 0;
    g_GameFlow = m_flow;
    // This must happen before the fixture is destroyed: m_record frees the test's settings then,
    // and g_GameSettings would be left pointing at them.
    g_GameSettings.SetData(m_previousData);
    platform::set_logging(m_logging);
    platform::set_report_sink(nullptr);
}

void InputTest::Frames(int n) {
    for (int i = 0; i < n; ++i) {
        console_test::NextRetrace();
        g_inputMgr.Update(1.0f);
    }
}

void InputTest::Connect(std::initializer_list<int> ports) {
    unsigned char device = 0;
    for (int port : ports) {
        pads->Plug(port);
        // Devices are numbered in list order, so Connect({2, 0}) gives port 2 to device 0 and port
        // 0 to device 1.
        g_inputMgr.SetController(device++, static_cast<signed char>(port));
    }
    Frames(console_test::PadSource::kPlugFrames);
}

void InputTest::Hold(int port, const PADStatus& record) {
    // Only this port's record changes. The frames run for all devices, so an edge pending on
    // another pad is used up meanwhile.
    pads->Set(port, record);
    Frames(kReadFrames);
}

const std::string& InputTest::Reports() const {
    return ReportText();
}

} // namespace input_test
