/*
 * Binds managed WWW downloads to native WWW objects. InitWWW creates and retains a download and
 * stores it in the wrapper's record field. The readers fetch it back with Download, which raises
 * once the field is cleared. DestroyWWW clears the field and releases the download, either at once
 * on the main thread or by queueing the release there. A security policy other than 1 blocks the
 * bytes and makes textures unreadable.
 */
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/WWW.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Mono/ScriptFinalizerQueue.h"
#include "Runtime/Scripting/ScriptingRegistration.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char* const kCachedDataMessage = "WWWCached data can only be accessed using the assetBundle property!";
const char* const kUtilsSource = "Runtime/ExportGenerated/iPhonePlayer-armv7/Utils";

WWW* HeldDownload(MonoObject* self)
{
    // A null wrapper and an empty record field both come back as null.
    return self ? static_cast<WWW*>(*GetManagedRecordField(self)) : nullptr;
}

// Raises (does not return) when the managed object no longer holds a download.
WWW& Download(MonoObject* self)
{
    WWW* www = HeldDownload(self);
    if (www == nullptr)
        RaiseNullReferenceException("WWW class has already been disposed.");
    return *www;
}

void ReleaseDownload(void* record)
{
    static_cast<WWW*>(record)->Release();
}

void WWW_InitWWW(MonoObject* self, MonoString* url, MonoArray* postData, MonoArray* headers)
{
    WWW::HeaderFields fields;
    const size_t count = GetScriptArrayLength(headers);
    // Headers arrive as a flat name, value list. With 5 entries, the pairs at 0,1 and 2,3 are used
    // and entry 4 is ignored.
    for (size_t i = 0; i + 1 < count; i += 2)
    {
        MonoString** strings = GetScriptArrayStart<MonoString*>(headers);
        fields[MonoStringToStd(strings[i])] = MonoStringToStd(strings[i + 1]);
    }
    const void* data = postData ? GetScriptArrayStart<uint8_t>(postData) : nullptr;
    // Without post data the length is -1, which differs from the 0 an empty array would pass.
    const int length = postData ? static_cast<int>(GetScriptArrayLength(postData)) : -1;
    WWW* www = CreateWWW(MonoStringToStd(url).c_str(), data, length, fields, false, 0);
    // This retain pairs with the release in DestroyWWW or ReleaseDownload.
    www->Retain();
    *GetManagedRecordField(self) = www;
}

void WWW_DestroyWWW(MonoObject* self, MonoBoolean cancel)
{
    WWW* www = HeldDownload(self);
    if (www == nullptr)
        return;
    *GetManagedRecordField(self) = nullptr;
    // The field is already cleared here, so a second DestroyWWW finds nothing and returns. Off the
    // main thread, cancel is not applied before the release is queued.
    if (!IsMainThread())
    {
        // The finalizer thread: transfers and streams belong to the main thread.
        EnqueueMainThreadRelease(&ReleaseDownload, www);
        return;
    }
    if (cancel)
        www->Cancel();
    www->Release();
}

MonoBoolean WWW_get_isDone(MonoObject* self)
{
    return Download(self).IsDone();
}

MonoString* WWW_get_error(MonoObject* self)
{
    WWW* www = HeldDownload(self);
    // After DestroyWWW has cleared the field, error reports a cancelled request instead of raising
    // like the other readers.
    if (www == nullptr)
        return CreateMonoString("WWW request was cancelled");
    const char* error = www->GetError();
    return error ? CreateMonoString(error) : nullptr;
}

MonoString* WWW_get_responseHeadersString(MonoObject* self)
{
    return CreateMonoStringFromStd(Download(self).GetResponseHeaders());
}

MonoArray* WWW_get_bytes(MonoObject* self)
{
    WWW& www = Download(self);
    // Type 2 downloads are turned away: the cached-data message is logged as an error and the
    // result is null.
    if (www.GetType() == 2)
    {
        LogMessage(kCachedDataMessage, 0, kUtilsSource, 83, kLogModeError);
        return nullptr;
    }
    // Any policy value other than 1 raises. This is checked before the done test, so an unfinished
    // download is refused too.
    if (www.GetSecurityPolicy() != 1)
        RaiseSecurityException("No valid crossdomain policy available to allow access");
    // An unfinished download gives an empty byte array rather than null.
    if (!www.IsDownloadingDone())
        return CreateScriptArrayFromBuffer(nullptr, 0, mono_get_byte_class());
    return CreateScriptArrayFromBuffer(www.GetData(), www.GetSize(), mono_get_byte_class());
}

MonoObject* WWW_get_texture(MonoObject* self)
{
    WWW& www = Download(self);
    if (www.GetType() == 2)
    {
        LogMessage(kCachedDataMessage, 0, kUtilsSource, 117, kLogModeError);
        return nullptr;
    }
    // The texture is made before completion is checked, so an unfinished download still returns a
    // texture, loaded from no data.
    Texture2D* texture = NewTexture2D(kInstantiateOrCreateFromCodeAwakeFromLoad);
    if (www.IsDownloadingDone())
        LoadImageIntoTexture(*texture, www.GetData(), www.GetSize());
    else
        LoadImageIntoTexture(*texture, nullptr, 0);
    // A policy value other than 1 leaves the texture unreadable, so ReadableTexture refuses script
    // pixel access to it.
    if (www.GetSecurityPolicy() != 1)
        texture->SetIsReadable(false);
    return GetOrCreateManagedWrapper(texture);
}

MonoObject* WWW_GetAudioClip(MonoObject* self, MonoBoolean threeD, MonoBoolean stream)
{
    WWW& www = Download(self);
    if (www.GetType() == 2)
    {
        LogMessage(kCachedDataMessage, 0, kUtilsSource, 138, kLogModeError);
        return nullptr;
    }
    AudioClip* clip = NewAudioClipForDownload(threeD);
    // When the clip cannot take this download, the clip is deleted and null is returned.
    if (!clip->InitWWWStream(&www, stream))
    {
        DeleteObject(clip);
        return nullptr;
    }
    return GetOrCreateManagedWrapper(clip);
}
} // namespace

void ExportWWWBindings(InternalCallList& list)
{
    list.Add("WWW", "InitWWW", &WWW_InitWWW);
    list.Add("WWW", "DestroyWWW", &WWW_DestroyWWW);
    list.Add("WWW", "get_isDone", &WWW_get_isDone);
    list.Add("WWW", "get_error", &WWW_get_error);
    list.Add("WWW", "get_responseHeadersString", &WWW_get_responseHeadersString);
    list.Add("WWW", "get_bytes", &WWW_get_bytes);
    list.Add("WWW", "get_texture", &WWW_get_texture);
    list.Add("WWW", "GetAudioClip", &WWW_GetAudioClip);
}
