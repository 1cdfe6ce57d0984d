#pragma once

// The managed iPhoneKeyboard_InternalConstructorHelperArguments, as the
// keyboard's construction call receives it: two string references, then the
// keyboard type and the four flags (0 or 1).

#include <mono/metadata/object.h>

struct KeyboardConstructorArguments
{
    MonoString* text;
    MonoString* placeholder;
    int keyboardType;
    int autocorrection;
    int multiline;
    int secure;
    int alert;
};
