// The managed WWW's internal calls. The managed object keeps the native
// request, with one reference, in its first field.

#include "Runtime/Export/Generated/InternalCalls.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/Player/iPhoneWWW.h"
#include "Runtime/Mono/MainThreadReleaseQueue.h"
#include "Runtime/Mono/ScriptObjectConversion.h"
#include "Runtime/Mono/ScriptingUtility.h"

#include <mono/metadata/appdomain.h>
#include <mono/metadata/class.h>
#include <mono/metadata/object.h>

#include <map>
#include <string>

namespace
{
const char* const kDisposedMessage = "WWW class has already been disposed.";

WWW* GetRequest(MonoObject* self)
{
    return self ? static_cast<WWW*>(GetFirstFieldPointer(self, mono_object_get_class(self))) : nullptr;
}

// The request, or null after raising the disposed exception.
WWW* GetRequestOrRaise(MonoObject* self)
{
    WWW* www = GetRequest(self);
    if (!www)
        RaiseNullException("%s", kDisposedMessage);
    return www;
}

void ReleaseRequest(void* www)
{
    static_cast<WWW*>(www)->Release();
}
} // namespace

void WWW_InitWWW(MonoObject* self, MonoString* url, MonoArray* postData, MonoArray* iHeaders)
{
    if (!self)
        return;
    std::map<std::string, std::string> headers;
    const int count = ScriptArrayLengthOrZero(iHeaders);
    for (int i = 0; i < count - 1; i += 2)
        headers[ScriptStringToStdString(mono_array_get(iHeaders, MonoString*, i))] = ScriptStringToStdString(mono_array_get(iHeaders, MonoString*, i + 1));
    const UInt8* post = nullptr;
    int postLength = -1;
    if (postData)
    {
        postLength = ScriptArrayLength(postData);
        post = postLength > 0 ? reinterpret_cast<const UInt8*>(mono_array_addr_with_size(postData, 1, 0)) : nullptr;
    }
    const std::string text = ScriptStringToStdString(url);
    WWW* www = new iPhoneWWW(text.c_str(), post, postLength, headers);
    www->Retain();
    SetFirstFieldPointer(self, mono_object_get_class(self), www);
    AdoptScriptOwnedObject(&ReleaseRequest, www);
}

void WWW_DestroyWWW(MonoObject* self, ScriptingBool cancel)
{
    WWW* www = GetRequest(self);
    if (!www)
        return;
    SetFirstFieldPointer(self, mono_object_get_class(self), nullptr);
    // Disposal runs on the main thread; a finalizer (which never cancels)
    // on the runtime's own, and its release waits for the main thread.
    if (!GiveUpScriptOwnedObject(www))
        return;
    if (cancel)
        www->Cancel();
    ReleaseOnMainThread(&ReleaseRequest, www);
}

ScriptingBool WWW_get_isDone(MonoObject* self)
{
    WWW* www = GetRequestOrRaise(self);
    return www && www->IsDone();
}

MonoArray* WWW_get_bytes(MonoObject* self)
{
    WWW* www = GetRequestOrRaise(self);
    if (!www)
        return nullptr;
    MonoClass* byteClass = mono_get_byte_class();
    if (!www->HasFinishedData())
        return NewScriptArrayFromData(nullptr, 0, byteClass);
    return NewScriptArrayFromData(www->GetData(), static_cast<int>(www->GetSize()), byteClass);
}

MonoObject* WWW_get_texture(MonoObject* self)
{
    WWW* www = GetRequestOrRaise(self);
    if (!www)
        return nullptr;
    Texture2D* texture = AllocateHiddenTexture2D();
    texture->SetHideFlags(kHideFlagsDontSave);
    // Until the data is complete there is nothing to decode: the texture
    // shows the placeholder, as it does for data that is no image.
    if (www->HasFinishedData())
        LoadImageIntoTexture(*texture, www->GetData(), static_cast<int>(www->GetSize()));
    else
        LoadImageIntoTexture(*texture, nullptr, 0);
    return ObjectToScriptObject(texture);
}

MonoString* WWW_get_error(MonoObject* self)
{
    WWW* www = GetRequest(self);
    if (!www)
        return CStringToScriptString("WWW request was cancelled");
    const char* error = www->GetError();
    return error ? CStringToScriptString(error) : nullptr;
}

MonoString* WWW_get_responseHeadersString(MonoObject* self)
{
    WWW* www = GetRequestOrRaise(self);
    return www ? StdStringToScriptString(www->GetResponseHeaders()) : nullptr;
}
