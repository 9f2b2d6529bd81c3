/* Text strings shared with plug-ins: UTF-16 code units preceded by their byte length
 * (32-bit) and followed by a zero unit. Both sides allocate and free them with the C
 * library's malloc/free, so either side may free what the other made. A null pointer is
 * the empty text. Plain C so plug-ins in any language can include it. */
#ifndef VST_BSTR_H
#define VST_BSTR_H

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint16_t VstChar;
typedef VstChar* BSTR;

/* A new string holding `units` code units copied from `text` (which may be null:
 * the units are then zero). Returns null when memory runs out. */
static inline BSTR BstrAlloc(const VstChar* text, uint32_t units) {
    uint32_t bytes = units * (uint32_t)sizeof(VstChar);
    char* block = (char*)malloc(sizeof(uint32_t) + bytes + sizeof(VstChar));
    if (!block)
        return 0;
    memcpy(block, &bytes, sizeof(uint32_t));
    BSTR result = (BSTR)(block + sizeof(uint32_t));
    if (text)
        memcpy(result, text, bytes);
    else
        memset(result, 0, bytes);
    result[units] = 0;
    return result;
}

static inline void BstrFree(BSTR text) {
    if (text)
        free((char*)text - sizeof(uint32_t));
}

/* Number of code units. */
static inline uint32_t BstrLength(const VstChar* text) {
    uint32_t bytes = 0;
    if (!text)
        return 0;
    memcpy(&bytes, (const char*)text - sizeof(uint32_t), sizeof(uint32_t));
    return bytes / (uint32_t)sizeof(VstChar);
}

#ifdef __cplusplus
}
#endif

#endif
