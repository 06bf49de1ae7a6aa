#pragma once
// User message tables for tests: a table's three files written from rows (tools/usermsg) and kept
// for as long as the object lives, loaded into a table (the pop-up handler's prompts or subtitles);
// and the texts of the prompts a run handed to the pop-up handler, read from its debug lines.

#include "source/UserInterface/popupmessages.h"
#include "source/UserInterface/usermessagetable.h"
#include "tools/usermsg/usermsg_writer.h"

#include <memory>
#include <string>
#include <vector>

namespace shooter_test {

class MessageTableFiles {
public:
    explicit MessageTableFiles(const std::vector<tools::usermsg::Row>& rows) : m_files(tools::usermsg::write(rows)) {}
    // Puts the files in `table` in place of what it held (without the alias file when asked).
    void LoadInto(CUserMessageTable& table, bool aliases = true) const {
        table.Unload();
        table.LoadFiles(reinterpret_cast<const char*>(m_files.strings.data()), u32(m_files.strings.size()),
                        reinterpret_cast<const char*>(m_files.offsets.data()), u32(m_files.offsets.size()),
                        aliases ? reinterpret_cast<const char*>(m_files.aliases.data()) : nullptr,
                        aliases ? u32(m_files.aliases.size()) : 0u, "test table");
    }

private:
    tools::usermsg::Files m_files;
};

// A pop-up handler made for a test (no level: no font, no backdrops) with `subtitles` as the level's
// subtitle table, installed as `g_pPopUpMessageHandler` for the object's lifetime.
class PopUpHandlerScope {
public:
    explicit PopUpHandlerScope(const std::vector<tools::usermsg::Row>& subtitles = {})
        : m_subtitles(subtitles), m_previous(g_pPopUpMessageHandler),
          m_handler(std::make_unique<PopUpMessageHandler>(nullptr, nullptr, nullptr)) {
        m_subtitles.LoadInto(m_handler->m_subtitleTable);
        g_pPopUpMessageHandler = m_handler.get();
    }
    ~PopUpHandlerScope() { g_pPopUpMessageHandler = m_previous; }
    PopUpHandlerScope(const PopUpHandlerScope&) = delete;
    PopUpHandlerScope& operator=(const PopUpHandlerScope&) = delete;
    PopUpMessageHandler& operator*() const { return *m_handler; }
    PopUpMessageHandler* operator->() const { return m_handler.get(); }

private:
    MessageTableFiles m_subtitles;
    PopUpMessageHandler* m_previous;
    std::unique_ptr<PopUpMessageHandler> m_handler;
};

// Rows numbered from 0 in the order given, without aliases.
inline std::vector<tools::usermsg::Row> NumberedRows(const std::vector<std::string>& texts) {
    std::vector<tools::usermsg::Row> rows;
    for (size_t i = 0; i < texts.size(); ++i) rows.push_back({int(i), "", texts[i]});
    return rows;
}

// The texts of the lines `Prompt: viewport N: "text"` in `reports`, in order.
inline std::vector<std::string> PromptTexts(const std::string& reports) {
    std::vector<std::string> texts;
    const std::string mark = "Prompt: viewport ";
    for (size_t at = reports.find(mark); at != std::string::npos; at = reports.find(mark, at + 1)) {
        const size_t open = reports.find(": \"", at + mark.size());
        const size_t end = reports.find("\"\n", open == std::string::npos ? at : open + 3);
        if (open == std::string::npos || end == std::string::npos) break;
        texts.push_back(reports.substr(open + 3, end - open - 3));
    }
    return texts;
}

} // namespace shooter_test
