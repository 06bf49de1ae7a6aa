#pragma once
// The memory-card pop-up: the card front end's message with up to four answers ("Message" and
// "Label0".."Label3" of "MemoryCardPopup.fng"), answered with the pad's buttons ("Pad_Button0".."3").
// One instance from `InitClass` (start-up) to `ShutdownClass`. After `Push` it stays invisible until
// the first `Display`, so a quick card operation shows nothing. Main thread only.
//
// Texts may be coded card texts (jptext.h); they are replaced by their built-in forms. A package
// that could not be loaded cannot be answered: `RequestReply` then answers the first option at once
// and logs the prompt instead of leaving the caller waiting.

#include "source/SaveGame/savegamepopup.h"

class CMemoryCardPopup : public CSaveGamePopup {
public:
    static constexpr int NUM_OPTIONS = 4;

    static void InitClass();
    static void ShutdownClass();
    static CMemoryCardPopup* Instance() { return s_pInstance; }
    static bool IsCreated() { return s_pInstance != nullptr; }

    CMemoryCardPopup();
    ~CMemoryCardPopup() override;

    // Makes the pop-up visible with the message (wrapped) and the options given (null: absent).
    // A given non-empty option is shown, an absent one emptied, a given empty one left as it was.
    void Display(const USTR_CHAR* text, const USTR_CHAR* op0 = nullptr, const USTR_CHAR* op1 = nullptr,
                 const USTR_CHAR* op2 = nullptr, const USTR_CHAR* op3 = nullptr);
    // Asks for an answer: the shell's pads (when any) steer the pop-up and the options are enabled.
    void RequestReply();
    bool IsReplyRequested() const { return m_bReplyRequested; }
    bool IsReplyReady() const { return m_bReplyReady; }
    // Clears the request and the ready flag; the option chosen (0-3).
    int GetReply();
    void ShowSelections();
    void HideSelections();
    bool IsOptionPresent(int i) const { return i >= 0 && i < NUM_OPTIONS && m_bOptionPresent[i]; }

    FEString* MessageObject() const { return m_pMessage; }
    FEString* OptionObject(int i) const { return i >= 0 && i < NUM_OPTIONS ? m_pOption[i] : nullptr; }

    void OnUIEvent(unsigned msg, FEObject* object) override;
    void OnSoundEvent(unsigned msg, FEObject* object) override;
    void OnPush() override;

private:
    void Queue(unsigned message);

    static CMemoryCardPopup* s_pInstance;

    FEString* m_pMessage = nullptr;
    FEString* m_pOption[NUM_OPTIONS] = {};
    bool m_bOptionPresent[NUM_OPTIONS] = {};
    bool m_bReplyRequested = false;
    bool m_bReplyReady = false;
    int m_reply = 0;
    USTR_CHAR m_lastPrompt[64] = {}; // the start of the message, for the log of an unanswerable pop-up
};
