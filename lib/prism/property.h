#pragma once
// Property strings of objects the dynamic loader builds while it links a model object. The text after
// "RUNTIME_ALLOC::" in a symbol's name is handed to the run-time allocation constructor of the
// symbol's type ("Prism::GeoPrimState", "Prism::TAR"), which parses it with `PropertyList`.
//
// Grammar: properties separated by ';'; a property is a name, '=', and one or more values separated
// by ','. The delimiters are exactly ';', ',' and '='; there is no quoting, escaping or treatment of
// white space (spaces belong to names and values). A name that no '=' follows is dropped; in
// "a=1=2" the token before the second '=' is dropped, so the value is "2"; "a=" at the end has one
// empty value; leading delimiters are skipped; an empty string has no properties. Every property
// that is kept has at least one value.
//
// Contract of both constructors towards the loader: a property named "UID" (any values) sets the
// owned flag, so that the loader destroys the object with the model object; names are compared
// exactly and case-sensitively; each handler expects a number of values and ignores a property with
// another number ("UID" takes any). Decimal values are read as the C library reads numbers (leading
// blanks, sign, digits, the rest ignored; out-of-range values saturate); a flag is true only when its
// value is exactly "true".
//
// Memory: the parse works on a private copy of the string; the copy, the property records and their
// value arrays come from the library's hooks and are freed (with their sizes) when the list goes.
// A list that cannot be allocated is reported and holds nothing (`ok()` false). Main thread, while
// linking.

namespace PrismInternal {

struct Property {
    const char* name = nullptr;
    int count = 0;                  // values
    const char** values = nullptr;  // `count` values, then null slots up to the list's width
};

class PropertyParser {
public:
    static int MAXINT(int a, int b) { return a > b ? a : b; }
    // The first position at or after `text` that is not ';', ',' or '='; null stays null.
    static char* SkipDelims(char* text);
    // Sets `end` to the first delimiter or terminator from `start`, returns the character found
    // there and replaces it by a terminator (0 at the end of the text; a null start gives a null end
    // and 0).
    static char FindTokenEnd(char* start, char*& end);

    // A decimal integer with the C library's rules, saturating at the int range.
    static int ReadInt(const char* value);
    // A decimal floating-point number with the C library's rules.
    static float ReadFloat(const char* value);
    // Exactly "true".
    static bool ReadFlag(const char* value);
};

// The parsed properties of one string, in string order.
class PropertyList {
public:
    explicit PropertyList(const char* text);
    ~PropertyList();
    PropertyList(const PropertyList&) = delete;
    PropertyList& operator=(const PropertyList&) = delete;

    bool ok() const { return mOk; }
    int Count() const { return mCount; }
    const Property& operator[](int i) const { return mpProperties[i]; }
    const Property* begin() const { return mpProperties; }
    const Property* end() const { return mpProperties + mCount; }
    int ValueSlots() const { return mValueSlots; } // width of every value array

private:
    void Free();

    char* mpBuffer = nullptr;
    unsigned mBufferSize = 0;
    Property* mpProperties = nullptr;
    int mSlots = 0;      // property records allocated
    int mValueSlots = 0; // value slots of each record
    int mCount = 0;      // properties parsed
    bool mOk = false;
};

} // namespace PrismInternal
