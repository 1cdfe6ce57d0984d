// Internal calls of the native GUI: GUI elements, the clip stack, styles, the
// GUI manager's state and control-ID lists.

#include "Runtime/Export/Generated/InternalCalls.h"

#include "Runtime/Camera/RenderLayers/GUIText.h"
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GUI/GUIClip.h"
#include "Runtime/GUI/GUIManager.h"
#include "Runtime/GUI/GUIStyle.h"
#include "Runtime/GUI/IDList.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Mono/GUIScriptCalls.h"
#include "Runtime/Mono/MainThreadReleaseQueue.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptObjectConversion.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Shaders/Material.h"

#include <mono/metadata/object.h>

#include <cstring>
#include <functional>
#include <unordered_map>

namespace
{
// Turns a managed event into the native one, raising for a missing event. The null is still
// returned after the raise, so callers must test the result before using it.
GUIEvent* EventArgument(MonoObject* evt)
{
    GUIEvent* event = GUIEventOf(evt);
    if (event == nullptr)
        RaiseNullExceptionEmpty();
    return event;
}

// The fields found so far, by class and by the address of the name. A lookup
// by name walks the class's fields comparing names, and a style's update asks
// for some sixty of them (the built-in skin's load alone updates every style
// it holds); a class, once loaded, keeps its fields for the life of the
// process. Each thread keeps its own table: a style's release runs on the
// finalizer's thread.
struct FieldKey
{
    MonoClass* klass;
    const char* name;
    // Names are compared by address, not by text. The same text at two addresses would simply take
    // two entries holding the same field.
    bool operator==(const FieldKey& other) const { return klass == other.klass && name == other.name; }
};

struct FieldKeyHash
{
    std::size_t operator()(const FieldKey& key) const
    {
        // Multiplying one half by 31 keeps the class and the name from cancelling out or swapping
        // places in the hash. Overflow only wraps, since size_t is unsigned.
        return std::hash<const void*>()(key.klass) * 31u + std::hash<const void*>()(key.name);
    }
};

// A field of a managed object by name; null when the class has none. The name
// must have static storage (a literal): its address is its key.
MonoClassField* FieldOf(MonoObject* object, const char* name)
{
    if (object == nullptr)
        return nullptr;
    // One table per thread means no lock is needed between the main thread and the finalizer's.
    thread_local std::unordered_map<FieldKey, MonoClassField*, FieldKeyHash> found;
    MonoClass* klass = mono_object_get_class(object);
    // Inserts null first and fills it in only for a new key. A field the class lacks stays in the
    // table as null, so a failed search is not repeated either.
    auto [entry, added] = found.try_emplace(FieldKey { klass, name }, nullptr);
    if (added)
        entry->second = mono_class_get_field_from_name(klass, name);
    return entry->second;
}

// Copies a field's raw value into a T, or returns the fallback when the object is null or its
// class has no such field. T must match the managed field's size and layout exactly, because Mono
// writes the field's bytes straight into it: a bool field is read as MonoBoolean, an object
// reference as MonoObject*.
template<class T>
T ReadField(MonoObject* object, const char* name, T fallback = T())
{
    MonoClassField* field = FieldOf(object, name);
    if (field == nullptr)
        return fallback;
    T value;
    mono_field_get_value(object, field, &value);
    return value;
}

// A null wrapper, a class without the field and a released style all come out as null here;
// StyleArgument turns that into an exception.
GUIStyle* StyleOf(MonoObject* managedStyle)
{
    return static_cast<GUIStyle*>(ReadField<void*>(managedStyle, "m_Ptr", nullptr));
}

// A native style address from an internal call; null raises.
GUIStyle* StyleArgument(void* target)
{
    if (target == nullptr)
        RaiseNullException("The style has been released");
    return static_cast<GUIStyle*>(target);
}

void ReadState(MonoObject* state, GUIStyleState& out)
{
    // Reset before anything is read, so a state that has lost its managed object goes back to
    // defaults and keeps nothing from the previous update.
    out = GUIStyleState();
    if (state == nullptr)
        return;
    MonoObject* background = ReadField<MonoObject*>(state, "m_Background", nullptr);
    Object* texture = ScriptObjectToObject(background);
    // Only a real texture is recorded, and by instance ID, with 0 for none. Holding an ID instead
    // of a pointer means a texture destroyed later cannot leave the style with a dangling address.
    out.background = texture != nullptr && texture->IsDerivedFrom(Texture::GetClassIDStatic()) ? texture->GetInstanceID() : 0;
    // Falls back to opaque black: an alpha of 0 would make the text invisible if the field were
    // missing.
    out.textColor = ReadField<ColorRGBAf>(state, "m_TextColor", ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
}

// Starts from default offsets for the same reason as ReadState: null offsets must clear the old
// edges, not keep them.
void ReadOffsets(MonoObject* offsets, EdgeOffsets& out)
{
    out = EdgeOffsets();
    if (offsets == nullptr)
        return;
    out.left = ReadField<int>(offsets, "m_Left");
    out.right = ReadField<int>(offsets, "m_Right");
    out.top = ReadField<int>(offsets, "m_Top");
    out.bottom = ReadField<int>(offsets, "m_Bottom");
}
} // namespace

// ---- GUI elements ----

MonoObject* GUIText_get_material(MonoObject* self)
{
    GUIText* text = ScriptObjectToNative<GUIText>(self);
    if (text == nullptr)
        return nullptr;
    Quarn::Material* material = text->GetMaterial();
    // A text without a material falls back to the built-in font material, and this too goes
    // through the copying step, so the shared resource itself is not handed out for editing.
    if (material == nullptr)
        material = GetBuiltinResource<Quarn::Material>("Font.mat");
    Quarn::Material* copy = Quarn::Material::GetInstantiatedMaterial(material, text, false);
    // When the call gives back the same material there is nothing new to store, so repeated reads
    // leave the text as it is.
    if (copy != material)
        text->SetMaterial(copy);
    return ObjectToScriptObject(copy);
}

// As with the light's colour, the output is written only when the native object exists.
void GUITexture_INTERNAL_get_color(MonoObject* self, ColorRGBAf& value)
{
    if (GUITexture* texture = ScriptObjectToNative<GUITexture>(self))
        value = texture->GetColor();
}

void GUITexture_INTERNAL_set_color(MonoObject* self, const ColorRGBAf& value)
{
    if (GUITexture* texture = ScriptObjectToNative<GUITexture>(self))
        texture->SetColor(value);
}

void GUITexture_set_texture(MonoObject* self, MonoObject* value)
{
    if (GUITexture* texture = ScriptObjectToNative<GUITexture>(self))
        texture->SetTexture(ScriptObjectToOptional<Texture>(value));
}

// The arguments arrive packed in one structure and are unpacked here. Texture and material both
// use the optional lookup, so either may reach DrawGUITexture as null.
void Graphics_DrawTexture(const InternalDrawTextureArguments& arguments)
{
    DrawGUITexture(arguments.screenRect, ScriptObjectToOptional<Texture>(arguments.texture), arguments.sourceRect, arguments.leftBorder,
                   arguments.rightBorder, arguments.topBorder, arguments.bottomBorder, arguments.color,
                   ScriptObjectToOptional<Quarn::Material>(arguments.mat));
}

// ---- The clip stack ----

void GUIClip_Begin(MonoObject* evt, int type)
{
    if (GUIEvent* event = EventArgument(evt))
        GUIClip::Begin(*event, type);
}

void GUIClip_INTERNAL_CALL_Push(MonoObject* evt, int type, const Rectf& screenRect, const Vector2f& scrollOffset, const Vector2f& renderOffset,
                                ScriptingBool resetOffset)
{
    if (GUIEvent* event = EventArgument(evt))
        GUIClip::Push(*event, type, screenRect, scrollOffset, renderOffset, resetOffset != 0);
}

void GUIClip_Pop(MonoObject* evt, int type)
{
    if (GUIEvent* event = EventArgument(evt))
        GUIClip::Pop(*event, type);
}

// Takes no event, unlike Begin, so a pass can be closed even when the event is no longer at hand.
void GUIClip_End(int type)
{
    GUIClip::End(type);
}

// The current pass is ended first, because the restart takes its place; the result tells the
// script whether the restart worked. The serial crosses as a signed int and the cast restores its
// bits: -1 stands for 4294967295.
ScriptingBool GUIClip_Internal_EndAndRestart(int endType, int beginSerial, int type)
{
    GUIClip::End(endType);
    return GUIClip::Restart(static_cast<unsigned>(beginSerial), type);
}

void GUIClip_EndThroughException()
{
    GUIClip::EndThroughException();
}

void GUIClip_INTERNAL_CALL_SetMatrix(MonoObject* evt, int type, const Matrix4x4f& m)
{
    if (GUIEvent* event = EventArgument(evt))
        GUIClip::SetMatrix(*event, type, m);
}

Matrix4x4f GUIClip_GetMatrix()
{
    return GUIClip::GetMatrix();
}

// The point arrives by reference and is replaced in place.
void GUIClip_INTERNAL_CALL_Clip_Vector2(const Vector2f& point)
{
    const_cast<Vector2f&>(point) = GUIClip::Clip(point);
}

// Does the reverse of the clip call above and also overwrites its argument. The new value is
// complete before the store, so reading and writing the same variable is fine.
void GUIClip_INTERNAL_CALL_Unclip_Vector2(const Vector2f& point)
{
    const_cast<Vector2f&>(point) = GUIClip::Unclip(point);
}

void GUIClip_INTERNAL_CALL_Unclip_Rect(const Rectf& rect)
{
    const_cast<Rectf&>(rect) = GUIClip::UnclipRect(rect);
}

void GUIClip_INTERNAL_GetAbsoluteMousePosition(Vector2f& output)
{
    output = GUIClip::GetAbsoluteMousePosition();
}

// Despite its name, this reports whether the mouse is inside the current clip, not a switch that a
// script could set.
ScriptingBool GUIClip_get_enabled()
{
    return GUIClip::IsMouseInside();
}

float GUISettings_Internal_GetCursorFlashSpeed()
{
    return 2.0f;
}

// ---- Styles ----

namespace
{
// Gives the deletion the void* signature that both AdoptScriptOwnedObject and ReleaseOnMainThread
// take. The cast back to GUIStyle is needed for the right destructor to run, and both calls must
// pass this same function.
void DeleteStyle(void* style)
{
    delete static_cast<GUIStyle*>(style);
}
} // namespace

// Creates the native half of a managed style and stores its address in m_Ptr. An address already
// there is not looked at, so this is meant to run once per managed style.
void GUIStyle_Init(MonoObject* self)
{
    MonoClassField* field = FieldOf(self, "m_Ptr");
    // Checked before the allocation, so a class without the field costs nothing and leaves no
    // style without an owner.
    if (field == nullptr)
        return;
    void* style = new GUIStyle();
    // Mono takes the address of the value for a field like this one, hence a pointer to the
    // pointer.
    mono_field_set_value(self, field, &style);
    // Registers the style as owned by a script; GUIStyle_Cleanup has to win it back before
    // deleting it.
    AdoptScriptOwnedObject(&DeleteStyle, style);
}

// Undoes GUIStyle_Init: takes the address out of the field, clears the field, then queues the
// style for deletion. The style is queued only if ownership can still be given up, so one that has
// already been dealt with elsewhere is not deleted twice.
void GUIStyle_Cleanup(MonoObject* self)
{
    MonoClassField* field = FieldOf(self, "m_Ptr");
    if (field == nullptr)
        return;
    void* style = nullptr;
    mono_field_get_value(self, field, &style);
    // Cleared, so that a second release or a later call finds no style
    // instead of freed memory.
    void* none = nullptr;
    mono_field_set_value(self, field, &none);
    // The finalizer calls this on the runtime's own thread. A wrapper may be
    // collected once its pointer has been passed down, while the main thread
    // still draws or measures with the style: it is deleted on the main thread.
    if (style != nullptr && GiveUpScriptOwnedObject(style))
        ReleaseOnMainThread(&DeleteStyle, style);
}

// Copies the whole managed style into the native one. Drawing and measuring use the native copy,
// so a change to a managed field has no effect on them until this call runs again.
void GUIStyle_Internal_ApplyToCache(MonoObject* self)
{
    GUIStyle* style = StyleArgument(StyleOf(self));
    if (style == nullptr)
        return;
    // Has to stay in step with the list of states below: entry 4, m_OnNormal, fills onNormal.
    // These are literals because FieldOf uses the address of a name as its key.
    static const char* const kStates[] = { "m_Normal", "m_Hover", "m_Active", "m_Focused", "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused" };
    GUIStyleState* states[] = { &style->normal, &style->hover, &style->active, &style->focused,
                                &style->onNormal, &style->onHover, &style->onActive, &style->onFocused };
    for (int i = 0; i < 8; ++i)
        ReadState(ReadField<MonoObject*>(self, kStates[i], nullptr), *states[i]);
    // A null offsets object gives default edges, so an update never leaves old values behind.
    ReadOffsets(ReadField<MonoObject*>(self, "m_Border", nullptr), style->border);
    ReadOffsets(ReadField<MonoObject*>(self, "m_Padding", nullptr), style->padding);
    ReadOffsets(ReadField<MonoObject*>(self, "m_Margin", nullptr), style->margin);
    ReadOffsets(ReadField<MonoObject*>(self, "m_Overflow", nullptr), style->overflow);
    Font* font = ScriptObjectToOptional<Font>(ReadField<MonoObject*>(self, "m_Font", nullptr));
    // Kept as an instance ID, with 0 for no font, for the same reason as the background texture.
    style->font = font != nullptr ? font->GetInstanceID() : 0;
    // The plain numbers from here on become 0 if the class lacks the field, since ReadField falls
    // back to T().
    style->imagePosition = ReadField<int>(self, "m_ImagePosition");
    style->alignment = ReadField<int>(self, "m_Alignment");
    style->wordWrap = ReadField<MonoBoolean>(self, "m_WordWrap") != 0;
    style->clipping = ReadField<int>(self, "m_Clipping");
    style->contentOffset = ReadField<Vector2f>(self, "m_ContentOffset", Vector2f(0.0f, 0.0f));
    style->clipOffset = ReadField<Vector2f>(self, "m_ClipOffset", Vector2f(0.0f, 0.0f));
    style->fixedWidth = ReadField<float>(self, "m_FixedWidth");
    style->fixedHeight = ReadField<float>(self, "m_FixedHeight");
    style->fontSize = ReadField<int>(self, "m_FontSize");
    style->fontStyle = ReadField<int>(self, "m_FontStyle");
}

// The style's address is checked before the text is converted, so a released style raises without
// any drawing. The converted text is a local and lasts until Draw returns.
void GUIStyle_Internal_Draw(const GUIDrawArguments& arguments, ScriptingBool isHover, ScriptingBool isActive, ScriptingBool on, ScriptingBool hasKeyboardFocus)
{
    const GUIStyle* style = StyleArgument(arguments.target);
    if (style == nullptr)
        return;
    const Utf16Text text = Utf16Text::FromScriptString(arguments.text);
    style->Draw(arguments.position, text, ScriptObjectToOptional<Texture>(arguments.image), isHover != 0, isActive != 0, on != 0, hasKeyboardFocus != 0);
}

// Follows the plain draw but adds the selection from firstPos to lastPos and the two colours. The
// positions are passed on unchecked, so the native style has to cope with values outside the text.
void GUIStyle_Internal_DrawWithTextSelection(const GUIDrawWithTextSelectionArguments& arguments, ScriptingBool isHover, ScriptingBool isActive,
                                             ScriptingBool on, ScriptingBool hasKeyboardFocus, ScriptingBool drawSelectionAsComposition)
{
    const GUIStyle* style = StyleArgument(arguments.target);
    if (style == nullptr)
        return;
    const Utf16Text text = Utf16Text::FromScriptString(arguments.text);
    style->DrawWithTextSelection(arguments.position, text, ScriptObjectToOptional<Texture>(arguments.image), isHover != 0, isActive != 0, on != 0,
                                 hasKeyboardFocus != 0, drawSelectionAsComposition != 0, arguments.firstPos, arguments.lastPos, arguments.cursorColor,
                                 arguments.selectionColor);
}

void GUIStyle_INTERNAL_CALL_Internal_DrawCursor(void* target, const Rectf& position, MonoString* text, MonoObject* image, int pos,
                                                const ColorRGBAf& cursorColor)
{
    if (const GUIStyle* style = StyleArgument(target))
        style->DrawCursor(position, Utf16Text::FromScriptString(text), ScriptObjectToOptional<Texture>(image), pos, cursorColor);
}

// The size comes back through ret, which keeps its old value when the style has been released.
// Text and image are measured together, so they must be the ones that will be drawn.
void GUIStyle_Internal_CalcSize(void* target, MonoString* text, MonoObject* image, Vector2f& ret)
{
    if (const GUIStyle* style = StyleArgument(target))
        ret = style->CalcSize(Utf16Text::FromScriptString(text), ScriptObjectToOptional<Texture>(image));
}

void GUIStyle_INTERNAL_CALL_Internal_GetCursorPixelPosition(void* target, const Rectf& position, MonoString* text, MonoObject* image,
                                                            int cursorStringIndex, Vector2f& ret)
{
    if (const GUIStyle* style = StyleArgument(target))
        ret = style->GetCursorPixelPosition(position, Utf16Text::FromScriptString(text), ScriptObjectToOptional<Texture>(image), cursorStringIndex);
}

// Finds the text index for a point, the reverse of the pixel position call above. Both need the
// same rectangle, text and image, or the answers will not match each other.
int GUIStyle_INTERNAL_CALL_Internal_GetCursorStringIndex(void* target, const Rectf& position, MonoString* text, MonoObject* image,
                                                         const Vector2f& cursorPixelPosition)
{
    const GUIStyle* style = StyleArgument(target);
    return style != nullptr
               ? style->GetCursorStringIndex(position, Utf16Text::FromScriptString(text), ScriptObjectToOptional<Texture>(image), cursorPixelPosition)
               : 0;
}

float GUIStyle_Internal_GetLineHeight(void* target)
{
    const GUIStyle* style = StyleArgument(target);
    return style != nullptr ? style->GetLineHeight() : 0.0f;
}

// Gives the time of the last input event as the starting point for the cursor's blinking, or 0
// when there is no GUI manager.
float GUIStyle_Internal_GetCursorFlashOffset()
{
    const GUIManager* gui = GetGUIManagerState();
    return gui != nullptr ? gui->GetLastInputEventTime() : 0.0f;
}

void GUIStyle_SetDefaultFont(MonoObject* font)
{
    SetGUIDefaultFont(ScriptObjectToOptional<Font>(font));
}

// ---- GUI manager and utility ----

void GUIUtility_Internal_ExitGUI()
{
}

MonoObject* GUIUtility_GetInGameWindowsIDList()
{
    // The list is held by a GC handle and not by address, because native memory is no place to
    // keep a managed object alive. Handle 0 means that no list has been set.
    const uint32_t handle = GetGUIGlobalState().windowsIDListHandle;
    return handle != 0 ? mono_gchandle_get_target(handle) : nullptr;
}

// Without a GUI manager the value is dropped, not saved for later; the other setters that go
// through the manager behave the same way.
void GUIUtility_SetKeyboardScriptInstanceID(int instanceID)
{
    if (GUIManager* gui = GetGUIManagerState())
        gui->SetKeyboardFocusInstanceID(instanceID);
}

void GUIUtility_SetMouseUsed(ScriptingBool used)
{
    if (GUIManager* gui = GetGUIManagerState())
        gui->SetMouseUsed(used != 0);
}

// Without a manager the mouse counts as unused, so scripts are free to act on it.
ScriptingBool GUIUtility_GetMouseUsed()
{
    const GUIManager* gui = GetGUIManagerState();
    return gui != nullptr && gui->GetMouseUsed();
}

ScriptingBool GUIUtility_CurrentScriptHasKeyboardFocus()
{
    const GUIManager* gui = GetGUIManagerState();
    return gui != nullptr && gui->CurrentScriptHasKeyboardFocus();
}

int GUIUtility_GetKeyboardDirection()
{
    const GUIManager* gui = GetGUIManagerState();
    return gui != nullptr ? gui->GetKeyboardDirection() : 0;
}

void GUIUtility_SetKeyboardDirection(int direction)
{
    if (GUIManager* gui = GetGUIManagerState())
        gui->SetKeyboardDirection(direction);
}

// The value is ignored and stored nowhere. Keyboard focus is tracked by instance ID through
// SetKeyboardScriptInstanceID instead.
void GUIUtility_SetHasKeyboardControl(ScriptingBool)
{
}

void GUIUtility_SetDidGUIWindowsEatLastEvent(ScriptingBool)
{
}

// Finds the built-in skin and remembers it between calls by instance ID. The type argument is
// ignored.
MonoObject* GUIUtility_Internal_LoadSkin(int skinNo, MonoReflectionType*)
{
    // Only slot 0 holds a skin; any other index has none.
    static int skin0 = 0;
    if (skinNo != 0)
        return nullptr;
    // The ID is looked up again each time, so when the skin is gone this gives null and the skin
    // is loaded again, instead of using an old pointer.
    MonoBehaviour* skin = skin0 != 0 ? AsMonoBehaviour(Object::IDToPointer(skin0)) : nullptr;
    // Every GUI pass asks again while there is none: before the built-in
    // resources exist it answers at once, and no name string is made per ask.
    if (skin == nullptr && GetBuiltinResourceManager().IsInitialized())
    {
        static const std::string kSkinName = "GameSkin/GameSkin.guiskin";
        skin = GetBuiltinResource<MonoBehaviour>(kSkinName);
        // A failed load stores 0, so the next request tries again.
        skin0 = skin != nullptr ? skin->GetInstanceID() : 0;
    }
    return skin != nullptr ? skin->GetInstance() : nullptr;
}

// Gives 0 when there is no manager, so a caller comparing serials sees no change between passes.
int GUIUtility_Internal_GetPassSerial()
{
    const GUIManager* gui = GetGUIManagerState();
    return gui != nullptr ? gui->GetPassSerial() : 0;
}

MonoString* GUIUtility_get_systemCopyBuffer()
{
    return StdStringToScriptString(GetGUICopyBuffer());
}

// Assigns through the returned reference, so the getter above reads back this same string. It is
// stored as a std::string, not as a managed object.
void GUIUtility_set_systemCopyBuffer(MonoString* value)
{
    GetGUICopyBuffer() = ScriptStringToStdString(value);
}

ScriptingBool GUIUtility_get_textFieldInput()
{
    const InputManager* input = GetInputManagerPtr();
    return input != nullptr && input->GetTextFieldInput();
}

void GUIUtility_set_textFieldInput(ScriptingBool value)
{
    if (InputManager* input = GetInputManagerPtr())
        input->SetTextFieldInput(value != 0);
}

// Always writes the output, using (0, 0) without an input manager, whereas the colour getters
// leave theirs alone.
void GUIUtility_INTERNAL_get_textFieldCursorPos(Vector2f& value)
{
    const InputManager* input = GetInputManagerPtr();
    value = input != nullptr ? input->GetTextFieldCursorPosition() : Vector2f(0.0f, 0.0f);
}

void GUIUtility_INTERNAL_set_textFieldCursorPos(const Vector2f& value)
{
    if (InputManager* input = GetInputManagerPtr())
        input->SetTextFieldCursorPosition(value);
}

// Without an input manager the script gets an empty string and not null, so it can read the length
// without a check.
MonoString* GUIUtility_get_compositionString()
{
    const InputManager* input = GetInputManagerPtr();
    return StdStringToScriptString(input != nullptr ? input->GetCompositionString() : std::string());
}

// ---- Control-ID lists ----

void IDList_ResetIdx(void* list)
{
    if (list == nullptr)
    {
        RaiseNullException("ResetIDx accessing GUI state from destroyed monobehaviour");
        return;
    }
    static_cast<IDList*>(list)->ResetIdx();
}

// Advances the list and returns the ID chosen for the hint, so the order of calls within a pass
// matters. After the raise, 0 is returned merely to give the function a value.
int IDList_CalculateNextFromHintList(void* list, int hint)
{
    if (list == nullptr)
    {
        RaiseNullException("CalculateNextFromHintList accessing GUI state from destroyed monobehaviour");
        return 0;
    }
    return static_cast<IDList*>(list)->CalculateNextFromHintList(hint);
}

void IDList_Internal_SkipToControlID(void* list, int id)
{
    if (list == nullptr)
    {
        RaiseNullException("SkipToControlID accessing GUI state from destroyed monobehaviour");
        return;
    }
    static_cast<IDList*>(list)->SkipToControlID(id);
}

// ---- GUI ----

int GUI_get_depth()
{
    const GUIManager* gui = GetGUIManagerState();
    return gui != nullptr ? gui->GetDepth() : 0;
}

void GUI_set_depth(int value)
{
    if (GUIManager* gui = GetGUIManagerState())
        gui->SetDepth(value);
}

// Writes to the same drawing state as the colours below, so it holds for later draws until it is
// set again.
void GUI_Internal_SetEnabled(ScriptingBool enabled)
{
    GetGUIDrawingState().enabled = enabled != 0;
}

// Replaces the three colours together, so a script that changes one must pass the current values
// of the other two.
void GUI_INTERNAL_CALL_Internal_UpdateColors(const ColorRGBAf& color, const ColorRGBAf& backgroundColor, const ColorRGBAf& contentColor)
{
    GUIDrawingState& state = GetGUIDrawingState();
    state.color = color;
    state.backgroundColor = backgroundColor;
    state.contentColor = contentColor;
}

MonoObject* GUI_get_blitMaterial()
{
    return ObjectToScriptObject(GetGUIBlitMaterial());
}

MonoObject* GUI_get_blendMaterial()
{
    return ObjectToScriptObject(GetGUIClipMaterial());
}

void GUI_InitializeGUIClipTexture()
{
    InitializeGUIClipTexture();
}

// A fixed answer: there is no setting behind it, and scripts cannot turn page scrolling off here.
ScriptingBool GUI_get_usePageScrollbars()
{
    return true;
}

void GUI_InternalRepaintEditorWindow()
{
}
