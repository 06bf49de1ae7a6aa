// Coded card texts and their built-in Japanese forms.
#include "source/SaveGame/jptext.h"

namespace jp_text {

// Text 0 is empty; 1-10 are option texts, 11-35 the prompts.
const char16_t* const kTexts[JP_SAVEGAME_NUM_TEXTS] = {
    u"",
    u"リトライ",
    u"セーブなしで続ける",
    u"キャンセル",
    u"本体メモリーカード画面",
    u"メモリーカードを初期化",
    u"データを削除",
    u"データを上書き",
    u"はい",
    u"いいえ",
    u"Aボタンで続ける",
    u"スロット%1にメモリーカードがささっていません",
    u"スロット%1にはメモリーカード以外のものがささっています",
    u"スロット%1のメモリーカードはデータがこわれているので初期化が必要です。このまま続けた場合、セーブできません",
    u"スロット%1のメモリーカードはこわれているので使用できません。このまま続けた場合、セーブできません",
    u"スロット%1のメモリーカードに空き容量が足りません。%2をセーブするには、少なくともファイル%3つと%4ブロックの空き容量が必要です",
    u"スロット%1のメモリーカードに空き容量が足りません。%2を新しくセーブするには、少なくともファイル%3つと%4ブロックの空き容量が必要です(%5)。上書きするには、少なくともファイル%6つと%7ブロックの空き容量が必要です",
    u"スロット%1のメモリーカードに%2をセーブする空き容量が足りません",
    u"%1 %2 %3(スロット%4)を上書きしますか？",
    u"スロット%1のメモリーカードにセーブする準備ができました。メモリーカードやパワーボタンにさわらないでください",
    u"スロット%1のメモリーカードにセーブ中です。メモリーカードやパワーボタンにさわらないでください",
    u"セーブ中にスロット%1のメモリーカードでエラーが発生しました",
    u"%1の%2は壊れています。スロット%3のメモリーカードから削除してください",
    u"スロット%1のメモリーカードからロードする準備ができました。メモリーカードやパワーボタンにさわらないでください",
    u"ロード中です。スロット%1のメモリーカードやパワーボタンにさわらないでください",
    u"ロード中にスロット%1のメモリーカードでエラーが発生しました",
    u"初期化すると以前のセーブデータは全て消えます",
    u"初期化中です。スロット%1のメモリーカードやパワーボタンにさわらないでください",
    u"削除すると記録されているゲームの情報が失われます",
    u"削除中です。スロット%1のメモリーカードやパワーボタンにさわらないでください",
    u"削除に失敗しました。スロット%1のメモリーカードにエラーが発生しました",
    u"スロット%1",
    u"セーブに失敗しました。スロット%1のメモリーカードが抜かれました",
    u"ロードに失敗しました。スロット%1のメモリーカードが抜かれました",
    u"削除に失敗しました。スロット%1のメモリーカードが抜かれました",
    u"初期化に失敗しました。スロット%1のメモリーカードが抜かれました",
};

// The built-in texts use placeholders up to %7, and the parser reads the count as a single digit.
constexpr int kMaxArguments = 7;

// A slice of the caller's text: it is neither owned nor terminated, so `length` must bound each
// read.
struct Argument {
    const USTR_CHAR* begin = nullptr;
    int length = 0;
};

bool IsDigit(USTR_CHAR c) {
    return c >= '0' && c <= '9';
}

// Appends within the buffer; the caller terminates.
struct Writer {
    USTR_CHAR* out;
    int room; // units before the terminator's place
    int used = 0;
    void Put(USTR_CHAR c) {
        // Units that do not fit are dropped silently. `used` never exceeds `room`, so the
        // terminator written at `out[used]` stays inside the buffer.
        if (used < room) out[used++] = c;
    }
};

void Copy(const USTR_CHAR* text, USTR_CHAR* out, int outSize) {
    Writer w{out, outSize - 1};
    // A null text is copied as an empty string. `outSize` must be at least 1 for the terminator.
    for (; text && *text; ++text)
        w.Put(*text);
    out[w.used] = 0;
}

// The number after "$#!" and where its digits end; -1 without digits or above what fits.
int ParseNumber(const USTR_CHAR* text, const USTR_CHAR** end) {
    // Skips the three-unit prefix without testing it, so the caller must have checked it.
    const USTR_CHAR* p = text + 3;
    int value = 0;
    int digits = 0;
    while (IsDigit(*p)) {
        value = value * 10 + (*p - '0');
        // Testing after each digit stops the value long before it could overflow: 99999 passes,
        // 100000 fails. This return leaves `*end` unset.
        if (value > 99999) return -1;
        ++p;
        ++digits;
    }
    *end = p;
    return digits ? value : -1;
}

} // namespace jp_text

const USTR_CHAR* JPSaveGameText(int id) {
    if (id < 0 || id >= JP_SAVEGAME_NUM_TEXTS) return nullptr;
    // The cast relies on `USTR_CHAR` having the layout of `char16_t`. The text is static, so the
    // caller must not free it.
    return reinterpret_cast<const USTR_CHAR*>(jp_text::kTexts[id]);
}

bool isJPSaveGameMessage(const USTR_CHAR* text) {
    // The tests run left to right and stop at the first mismatch, so a text shorter than the
    // prefix is not read past its terminator.
    return text && text[0] == 0x24 && text[1] == 0x23 && text[2] == 0x21;
}

// The number is not checked against the table: "$#!500" gives 500, and callers must test the range
// themselves.
int JPSaveGameGetID(const USTR_CHAR* text) {
    if (!isJPSaveGameMessage(text)) return -1;
    const USTR_CHAR* end = nullptr;
    return jp_text::ParseNumber(text, &end);
}

int JPSaveGameSubstitute(const USTR_CHAR* text, USTR_CHAR* out, int outSize) {
    using namespace jp_text;
    if (!out || outSize <= 0) return 0;
    const int id = JPSaveGameGetID(text);
    if (id < 0 || id >= JP_SAVEGAME_NUM_TEXTS) {
        // Plain text, or a code with no entry in the table, is passed through unchanged.
        Copy(text, out, outSize);
        return 0;
    }
    const USTR_CHAR* builtIn = JPSaveGameText(id);
    const USTR_CHAR* p = nullptr;
    // Parsed again only to find where the digits end; the range test above ensures that this
    // succeeds and sets `p`.
    ParseNumber(text, &p);

    // The argument list: ",<count>" then exactly count ",<argument>".
    Argument args[kMaxArguments];
    // -1 marks a missing or malformed list. ",2,A,B" gives two arguments, while ",12" reads count
    // 1, then finds '2' where a comma must stand and fails.
    int count = -1;
    if (*p == ',' && p[1] >= '0' && p[1] <= '0' + kMaxArguments) {
        count = p[1] - '0';
        p += 2;
        for (int i = 0; i < count && count >= 0; ++i) {
            if (*p != ',') {
                count = -1;
                break;
            }
            // An argument runs to the next comma, so it may be empty but cannot contain a comma.
            args[i].begin = ++p;
            while (*p && *p != ',')
                ++p;
            args[i].length = static_cast<int>(p - args[i].begin);
        }
        if (*p) count = -1; // more than the count announced
    }
    // Without a valid list the text still appears, its placeholders unreplaced, and the result is
    // 0 although the code was known.
    if (count < 0) {
        Copy(builtIn, out, outSize);
        return 0;
    }

    Writer w{out, outSize - 1};
    for (const USTR_CHAR* s = builtIn; *s; ++s) {
        // A placeholder above `count` stays as written: with two arguments "%3" is copied
        // literally. Inserted arguments are not scanned again, so a '%' inside one is plain text.
        if (*s == '%' && s[1] >= '1' && s[1] <= '0' + count) {
            const Argument& a = args[s[1] - '1'];
            for (int i = 0; i < a.length; ++i)
                w.Put(a.begin[i]);
            // Steps over the digit; the loop's own increment steps over the '%'.
            ++s;
            continue;
        }
        w.Put(*s);
    }
    out[w.used] = 0;
    // The id is returned even when the output was cut to fit.
    return id;
}

int JPSaveGameMessageProc(const USTR_CHAR* text, USTR_CHAR* textOut, const USTR_CHAR* const* options,
                          USTR_CHAR* const* optionsOut, int optionCount, int outSize) {
    // Only the main text decides the result; what the options return is ignored.
    const int id = JPSaveGameSubstitute(text, textOut, outSize);
    if (optionCount > 4) optionCount = 4;
    for (int i = 0; i < optionCount; ++i) {
        // Options without an output buffer are skipped, while a missing option with one gets an
        // empty string. Every buffer must hold `outSize` units.
        if (!optionsOut || !optionsOut[i]) continue;
        const USTR_CHAR* option = options ? options[i] : nullptr;
        if (option)
            JPSaveGameSubstitute(option, optionsOut[i], outSize);
        else if (outSize > 0)
            optionsOut[i][0] = 0;
    }
    return id;
}
