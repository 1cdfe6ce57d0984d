// Included before every source of a batched unit (quarn_label_unity_members).
// A unit compiled from sixteen sources is one object, and the layer check
// (Tools/LayerCheck) must still tell which source defines and which calls
// each name in it. QUARN_UNITY_MEMBER(__LINE__) opens an empty section named
// after the unit's line that includes the next source. Each function and
// variable has a section of its own (-ffunction-sections -fdata-sections),
// opened as the compiler writes it out, in the order of the unit
// (-fno-toplevel-reorder): a global name whose section comes after one
// source's mark and before the next source's is that source's, and every
// use between functions and variables is a relocation the check can read.
// The marks hold nothing, and the link merges them into the code.
#pragma once

#define QUARN_UNITY_STRING_(text) #text
#define QUARN_UNITY_STRING(text) QUARN_UNITY_STRING_(text)
#define QUARN_UNITY_MEMBER(line) \
    __asm__(".pushsection .text.quarn.unity.member." QUARN_UNITY_STRING(line) ",\"ax\",@progbits\n.popsection\n")
