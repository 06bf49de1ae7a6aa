// CRC-32 by table and the bitwise CRC engine.

#include "source/system/crc.h"

#include <cstring>
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#endif
#endif

// constexpr so that the check below can read it; the header declares it extern.
constexpr u32 crcTable[256] = {
    0x00000000u, 0x77073096u, 0xEE0E612Cu, 0x990951BAu, 0x076DC419u, 0x706AF48Fu, 0xE963A535u, 0x9E6495A3u,
    0x0EDB8832u, 0x79DCB8A4u, 0xE0D5E91Eu, 0x97D2D988u, 0x09B64C2Bu, 0x7EB17CBDu, 0xE7B82D07u, 0x90BF1D91u,
    0x1DB71064u, 0x6AB020F2u, 0xF3B97148u, 0x84BE41DEu, 0x1ADAD47Du, 0x6DDDE4EBu, 0xF4D4B551u, 0x83D385C7u,
    0x136C9856u, 0x646BA8C0u, 0xFD62F97Au, 0x8A65C9ECu, 0x14015C4Fu, 0x63066CD9u, 0xFA0F3D63u, 0x8D080DF5u,
    0x3B6E20C8u, 0x4C69105Eu, 0xD56041E4u, 0xA2677172u, 0x3C03E4D1u, 0x4B04D447u, 0xD20D85FDu, 0xA50AB56Bu,
    0x35B5A8FAu, 0x42B2986Cu, 0xDBBBC9D6u, 0xACBCF940u, 0x32D86CE3u, 0x45DF5C75u, 0xDCD60DCFu, 0xABD13D59u,
    0x26D930ACu, 0x51DE003Au, 0xC8D75180u, 0xBFD06116u, 0x21B4F4B5u, 0x56B3C423u, 0xCFBA9599u, 0xB8BDA50Fu,
    0x2802B89Eu, 0x5F058808u, 0xC60CD9B2u, 0xB10BE924u, 0x2F6F7C87u, 0x58684C11u, 0xC1611DABu, 0xB6662D3Du,
    0x76DC4190u, 0x01DB7106u, 0x98D220BCu, 0xEFD5102Au, 0x71B18589u, 0x06B6B51Fu, 0x9FBFE4A5u, 0xE8B8D433u,
    0x7807C9A2u, 0x0F00F934u, 0x9609A88Eu, 0xE10E9818u, 0x7F6A0DBBu, 0x086D3D2Du, 0x91646C97u, 0xE6635C01u,
    0x6B6B51F4u, 0x1C6C6162u, 0x856530D8u, 0xF262004Eu, 0x6C0695EDu, 0x1B01A57Bu, 0x8208F4C1u, 0xF50FC457u,
    0x65B0D9C6u, 0x12B7E950u, 0x8BBEB8EAu, 0xFCB9887Cu, 0x62DD1DDFu, 0x15DA2D49u, 0x8CD37CF3u, 0xFBD44C65u,
    0x4DB26158u, 0x3AB551CEu, 0xA3BC0074u, 0xD4BB30E2u, 0x4ADFA541u, 0x3DD895D7u, 0xA4D1C46Du, 0xD3D6F4FBu,
    0x4369E96Au, 0x346ED9FCu, 0xAD678846u, 0xDA60B8D0u, 0x44042D73u, 0x33031DE5u, 0xAA0A4C5Fu, 0xDD0D7CC9u,
    0x5005713Cu, 0x270241AAu, 0xBE0B1010u, 0xC90C2086u, 0x5768B525u, 0x206F85B3u, 0xB966D409u, 0xCE61E49Fu,
    0x5EDEF90Eu, 0x29D9C998u, 0xB0D09822u, 0xC7D7A8B4u, 0x59B33D17u, 0x2EB40D81u, 0xB7BD5C3Bu, 0xC0BA6CADu,
    0xEDB88320u, 0x9ABFB3B6u, 0x03B6E20Cu, 0x74B1D29Au, 0xEAD54739u, 0x9DD277AFu, 0x04DB2615u, 0x73DC1683u,
    0xE3630B12u, 0x94643B84u, 0x0D6D6A3Eu, 0x7A6A5AA8u, 0xE40ECF0Bu, 0x9309FF9Du, 0x0A00AE27u, 0x7D079EB1u,
    0xF00F9344u, 0x8708A3D2u, 0x1E01F268u, 0x6906C2FEu, 0xF762575Du, 0x806567CBu, 0x196C3671u, 0x6E6B06E7u,
    0xFED41B76u, 0x89D32BE0u, 0x10DA7A5Au, 0x67DD4ACCu, 0xF9B9DF6Fu, 0x8EBEEFF9u, 0x17B7BE43u, 0x60B08ED5u,
    0xD6D6A3E8u, 0xA1D1937Eu, 0x38D8C2C4u, 0x4FDFF252u, 0xD1BB67F1u, 0xA6BC5767u, 0x3FB506DDu, 0x48B2364Bu,
    0xD80D2BDAu, 0xAF0A1B4Cu, 0x36034AF6u, 0x41047A60u, 0xDF60EFC3u, 0xA867DF55u, 0x316E8EEFu, 0x4669BE79u,
    0xCB61B38Cu, 0xBC66831Au, 0x256FD2A0u, 0x5268E236u, 0xCC0C7795u, 0xBB0B4703u, 0x220216B9u, 0x5505262Fu,
    0xC5BA3BBEu, 0xB2BD0B28u, 0x2BB45A92u, 0x5CB36A04u, 0xC2D7FFA7u, 0xB5D0CF31u, 0x2CD99E8Bu, 0x5BDEAE1Du,
    0x9B64C2B0u, 0xEC63F226u, 0x756AA39Cu, 0x026D930Au, 0x9C0906A9u, 0xEB0E363Fu, 0x72076785u, 0x05005713u,
    0x95BF4A82u, 0xE2B87A14u, 0x7BB12BAEu, 0x0CB61B38u, 0x92D28E9Bu, 0xE5D5BE0Du, 0x7CDCEFB7u, 0x0BDBDF21u,
    0x86D3D2D4u, 0xF1D4E242u, 0x68DDB3F8u, 0x1FDA836Eu, 0x81BE16CDu, 0xF6B9265Bu, 0x6FB077E1u, 0x18B74777u,
    0x88085AE6u, 0xFF0F6A70u, 0x66063BCAu, 0x11010B5Cu, 0x8F659EFFu, 0xF862AE69u, 0x616BFFD3u, 0x166CCF45u,
    0xA00AE278u, 0xD70DD2EEu, 0x4E048354u, 0x3903B3C2u, 0xA7672661u, 0xD06016F7u, 0x4969474Du, 0x3E6E77DBu,
    0xAED16A4Au, 0xD9D65ADCu, 0x40DF0B66u, 0x37D83BF0u, 0xA9BCAE53u, 0xDEBB9EC5u, 0x47B2CF7Fu, 0x30B5FFE9u,
    0xBDBDF21Cu, 0xCABAC28Au, 0x53B39330u, 0x24B4A3A6u, 0xBAD03605u, 0xCDD70693u, 0x54DE5729u, 0x23D967BFu,
    0xB3667A2Eu, 0xC4614AB8u, 0x5D681B02u, 0x2A6F2B94u, 0xB40BBE37u, 0xC30C8EA1u, 0x5A05DF1Bu, 0x2D02EF8Du,
};

namespace {
// The table is spelled out; this checks it against its definition at compile time.
constexpr bool CrcTableIsStandard() {
    for (u32 n = 0; n < 256; ++n) {
        u32 c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        if (crcTable[n] != c) return false;
    }
    return true;
}
static_assert(CrcTableIsStandard());
} // namespace

u32 GetStringCRC(const char* s) {
    if (!s) return 0;
    u32 c = 0xFFFFFFFFu;
    for (; *s; ++s)
        c = crcTable[(c ^ static_cast<u8>(*s)) & 0xFF] ^ (c >> 8);
    // An empty string gives NOT 0xFFFFFFFF = 0, the same as none.
    return ~c;
}

namespace {

// Eight tables for eight bytes a step: slice[k][n] is the CRC of byte n followed by k zero bytes.
struct SliceTables {
    u32 t[8][256];
};
constexpr SliceTables MakeSliceTables() {
    SliceTables s{};
    for (u32 n = 0; n < 256; ++n)
        s.t[0][n] = crcTable[n];
    for (int k = 1; k < 8; ++k)
        for (u32 n = 0; n < 256; ++n)
            s.t[k][n] = (s.t[k - 1][n] >> 8) ^ crcTable[s.t[k - 1][n] & 0xFF];
    return s;
}
constexpr SliceTables kSlice = MakeSliceTables();

} // namespace

// In sanitizer builds the loop reads its bytes unchecked, because a check of each of its table
// lookups would cost more than the checksum; the bytes asked for are checked once instead, and a
// bad one is read through a checked load, so that the report names it.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CRC_CHECKS_RANGE_ONCE 1
#endif
#endif
#ifdef CRC_CHECKS_RANGE_ONCE
__attribute__((no_sanitize("address")))
#endif
NO_FUZZ_COVERAGE u32 Crc32Update(u32 crc, const void* data, size_t size) {
    const u8* p = static_cast<const u8*>(data);
#ifdef CRC_CHECKS_RANGE_ONCE
    if (const void* bad = __asan_region_is_poisoned(const_cast<void*>(data), size))
        crc ^= *static_cast<const volatile u8*>(bad);
#endif
    for (; size >= 8; size -= 8, p += 8) {
        u64 word; // one eight-byte load; the host is little-endian, as the sliced tables assume
        std::memcpy(&word, p, 8);
        const u32 lo = crc ^ static_cast<u32>(word), hi = static_cast<u32>(word >> 32);
        crc = kSlice.t[7][lo & 0xFF] ^ kSlice.t[6][(lo >> 8) & 0xFF] ^ kSlice.t[5][(lo >> 16) & 0xFF] ^
              kSlice.t[4][lo >> 24] ^ kSlice.t[3][hi & 0xFF] ^ kSlice.t[2][(hi >> 8) & 0xFF] ^
              kSlice.t[1][(hi >> 16) & 0xFF] ^ kSlice.t[0][hi >> 24];
    }
    for (; size > 0; --size, ++p)
        crc = crcTable[(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return crc;
}

u32 GetStringCRC(const void* data, size_t size) {
    if (!data) return 0;
    return ~Crc32Update(0xFFFFFFFFu, data, size);
}

void CCRC::SetCRC32() {
    width = 32;
    mask = 0xFFFFFFFFu;
    polynomial = 0x04C11DB7u;
    initial = 0xFFFFFFFFu;
    reflect = 1;
    finalXor = 0xFFFFFFFFu;
    Reset();
}

CCRC& CCRC::operator+=(unsigned char byte) {
    // A width outside 8..32 would shift by a negative amount or past the register: clamp it.
    const u32 w = width < 8 ? 8 : (width > 32 ? 32 : width);
    u32 b = reflect ? u4Reflect(byte, 8) : byte;
    reg ^= b << (w - 8);
    const u32 top = 1u << (w - 1);
    for (int i = 0; i < 8; ++i)
        reg = (reg & top) ? (reg << 1) ^ polynomial : reg << 1;
    reg &= mask;
    return *this;
}

void CCRC::Feed(const void* data, size_t size) {
    const u8* p = static_cast<const u8*>(data);
    for (size_t i = 0; i < size; ++i)
        *this += p[i];
}

u32 CCRC::Value() const {
    const u32 w = width > 32 ? 32 : width;
    return (reflect ? u4Reflect(reg, w) : reg) ^ finalXor;
}

u32 CCRC::u4Reflect(u32 value, u32 n) {
    if (n > 32) n = 32;
    u32 out = n == 32 ? 0 : value & ~((1u << n) - 1u); // the bits above the low n stay
    for (u32 i = 0; i < n; ++i)
        if (value & (1u << i)) out |= 1u << (n - 1 - i);
    return out;
}
