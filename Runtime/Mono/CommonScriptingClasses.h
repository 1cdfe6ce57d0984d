#pragma once

// The managed classes and methods that the engine needs by name, found once
// when the assemblies are loaded (MonoManager::PopulateCommonClasses). Every
// entry may be null: an assembly may lack the class, and users test for null.

#include <mono/metadata/class.h>

struct CommonScriptingClasses
{
    MonoClass* monoBehaviour;            // the managed class of class ID 114
    MonoClass* component;
    MonoClass* scriptableObject;
    MonoClass* vector2;
    MonoClass* vector3;
    MonoClass* vector4;
    MonoClass* rect;
    MonoClass* quaternion;
    MonoClass* matrix4x4;
    MonoClass* resolution;
    MonoClass* particle;
    MonoClass* color;
    MonoClass* raycastHit;               // optional
    MonoClass* animationState;           // optional
    MonoClass* collider;                 // optional
    MonoClass* camera;
    MonoClass* renderTexture;
    MonoClass* layerMask;
    MonoClass* serializeField;
    MonoClass* enumClass;                // the corlib enum base
    MonoClass* iEnumerator;              // System.Collections.IEnumerator
    MonoClass* uInt16;
    MonoClass* uInt32;
    MonoClass* int16;
    MonoClass* int32;
    MonoClass* byte;
    MonoClass* string;
    MonoClass* floatSingle;
    MonoClass* floatDouble;
    MonoClass* waitForSeconds;
    MonoClass* waitForFixedUpdate;
    MonoClass* waitForEndOfFrame;
    MonoClass* www;                      // optional
    MonoClass* iPhoneKeyboard;
    MonoClass* unused;                   // never set
    MonoClass* mesh;                     // optional
    MonoClass* coroutine;
    MonoClass* collision;                // optional
    MonoClass* contactPoint;             // optional
    MonoClass* controllerColliderHit;    // optional
    MonoClass* event;
    MonoClass* object;
    MonoClass* hideInInspector;
    MonoClass* serializePrivateVariables;
    MonoClass* rpc;                      // optional
    MonoClass* hostData;                 // optional
    MonoClass* bitStream;                // optional
    MonoClass* networkPlayer;            // optional
    MonoClass* networkViewID;            // optional
    MonoClass* networkMessageInfo;       // optional
    MonoClass* guiStyle;
    MonoClass* animationCurve;
    MonoClass* keyframe;
    MonoClass* boneWeight;
    MonoMethod* invokeMember;            // SetupCoroutine
    MonoMethod* invokeStatic;
    MonoMethod* getRequiredComponents;   // AttributeHelperEngine
    MonoMethod* checkIsEditorScript;
    MonoMethod* extractStackTrace;       // StackTraceUtility
    MonoMethod* extractStringFromExceptionInternal;
    MonoMethod* postprocessStacktrace;
    MonoMethod* beginGUI;                // GUIUtility, no warning when missing
    MonoMethod* endGUI;
    MonoMethod* beginTabControlSearch;
    MonoMethod* endTabControlSearch;
    MonoMethod* internalGetKeyboardControl;
    MonoMethod* internalSetKeyboardControl;
    MonoMethod* beginWindows;            // GUI, no warning when missing
    MonoMethod* endWindows;
    MonoMethod* cullAllTerrains;         // Terrain, no warning when missing
    MonoMethod* cullAllTerrainsShadowCaster;
    MonoMethod* callLogCallback;         // Application
    MonoClass* animationEvent;
    MonoClass* assetBundleRequest;
    MonoClass* asyncOperation;
    MonoClass* cacheIndex;
    MonoClass* cachedFile;               // optional
    MonoClass* idList;
    MonoClass* guiEvent;                 // the managed event handed to OnGUI
};

static_assert(sizeof(CommonScriptingClasses) == 79 * sizeof(void*), "79 entries, in the order the engine fills them");
