// The disc messages of the six console languages.
#include "source/GameCube/discmessages.h"

// Line 1 of the disc requests: replaced by the title when shown. It is told apart by its address,
// so its bytes (an empty text, then a name) must differ from every line's: an optimising compiler
// may place a literal "" at the address of a constant that holds the same bytes, and every empty
// line would then read as the title.
const char g_DiscMessageTitleLine[] = "\0title";

namespace {

#define TITLE g_DiscMessageTitleLine
#define EMPTY_STATE {"", "", "", ""}

// Japanese, in Shift-JIS.
const DiscMessageTable kJapanese = {{
    EMPTY_STATE,
    EMPTY_STATE,
    {
        // ディスクカバーが開いています。
        "\203f\203B\203X\203N\203J\203o\201[\202\252\212J\202\242\202\304\202\242\202\334\202\267\201B",
        // ゲームを続けるには、
        "\203Q\201[\203\200\202\360\221\261\202\257\202\351\202\311\202\315\201A",
        // ディスクカバーを閉じてください。
        "\203f\203B\203X\203N\203J\203o\201[\202\360\225\302\202\266\202\304\202\255\202\276\202\263\202\242\201B",
        "",
    },
    {
        TITLE,
        // ディスク1をセットしてください。
        "\203f\203B\203X\203N1\202\360\203Z\203b\203g\202\265\202\304\202\255\202\276\202\263\202\242\201B",
        "",
        "",
    },
    {
        TITLE,
        // ディスク2をセットしてください。
        "\203f\203B\203X\203N2\202\360\203Z\203b\203g\202\265\202\304\202\255\202\276\202\263\202\242\201B",
        "",
        "",
    },
    {
        // ディスクを読めませんでした。
        "\203f\203B\203X\203N\202\360\223\307\202\337\202\334\202\271\202\361\202\305\202\265\202\275\201B",
        // くわしくは本体の取扱説明書を
        "\202\255\202\355\202\265\202\255\202\315\226{\221\314\202\314\216\346\210\265\220\340\226\276\217\221\202\360",
        // お読みください。
        "\202\250\223\307\202\335\202\255\202\276\202\263\202\242\201B",
        "",
    },
}};

const DiscMessageTable kGerman = {{
    EMPTY_STATE,
    EMPTY_STATE,
    {"Der Disc-Deckel ist geoeffnet.", "Bitte den Disc-Deckel schliessen,", "um mit dem Spiel fortzufahren.", ""},
    {TITLE, "Bitte lege Disc 1 ein.", "", ""},
    {TITLE, "Bitte lege Disc 2 ein.", "", ""},
    {"Diese Disc kann nicht gelesen werden.", "Bitte lesen Sie die Bedienungsanleitung", "der Konsole, um weitere", "Informationen zu erhalten."},
}};

const DiscMessageTable kFrench = {{
    EMPTY_STATE,
    EMPTY_STATE,
    {"Le couvercle est ouvert.", "Pour continuer a jouer,", "veuillez fermer le couvercle.", ""},
    {TITLE, "Veuillez inserer le disque 1.", "", ""},
    {TITLE, "Veuillez inserer le disque 2.", "", ""},
    {"Impossible de lire le disque.", "Veuillez consulter le mode d'emploi", "de la console pour plus", "d'informations."},
}};

const DiscMessageTable kSpanish = {{
    EMPTY_STATE,
    EMPTY_STATE,
    {"La tapa esta abierta.", "Si quieres seguir jugando,", "debes cerrar la tapa.", ""},
    {TITLE, "Inserta el disco 1.", "", ""},
    {TITLE, "Inserta el disco 2.", "", ""},
    {"No se puede leer el disco.", "Consulta el manual de instrucciones", "de la consola para obtener", "mas informacion."},
}};

const DiscMessageTable kItalian = {{
    EMPTY_STATE,
    EMPTY_STATE,
    {"Il coperchio del disco e aperto.", "Se vuoi continuare a giocare", "chiudi il coperchio del disco.", ""},
    {TITLE, "Inserisci il disco 1.", "", ""},
    {TITLE, "Inserisci il disco 2.", "", ""},
    {"Impossibile leggere il disco.", "Consulta il manuale di istruzioni", "della console per ulteriori", "informazioni."},
}};

const DiscMessageTable kDutch = {{
    EMPTY_STATE,
    EMPTY_STATE,
    {"De disc-deksel is open.", "Sluit de disc-deksel", "als je verder wilt spelen.", ""},
    {TITLE, "Plaats disc 1.", "", ""},
    {TITLE, "Plaats disc 2.", "", ""},
    {"De disc kan niet worden gelezen.", "Lees de handleiding van de console", "voor meer informatie.", ""},
}};

#undef TITLE
#undef EMPTY_STATE

} // namespace

const DiscMessageTable* const g_DiscMessageTables[DISC_MESSAGE_LANGUAGES] = {
    &kJapanese, &kGerman, &kFrench, &kSpanish, &kItalian, &kDutch,
};
