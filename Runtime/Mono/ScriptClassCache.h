/*
 * A flat table of raw runtime handles, managed classes first and then managed methods, grouped
 * roughly by area: engine value types, system types, scripting and networking types, GUI and
 * terrain calls, and asset and curve types. It is written through SetScriptClassCache and read
 * through GetScriptClassCacheIfLoaded, whose const pointer keeps readers from reassigning entries.
 * Readers must handle both a null cache and a null entry.
 */
#pragma once
// Handles of the managed classes and methods the engine uses by name, filled once the engine
// assembly loads. Every entry may be null (a class missing from the assembly): test before use.
#include "Runtime/Mono/MonoIncludes.h"

// There are no constructors or member initializers, so a default-initialized instance holds
// indeterminate pointers. Value-initialize it (ScriptClassCache cache{}) before filling it, so
// that entries that are never found read as null.
struct ScriptClassCache
{
    MonoClass* monoBehaviour;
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
    MonoClass* color32;
    MonoClass* raycastHit;
    MonoClass* animationState;
    MonoClass* collider;
    MonoClass* camera;
    MonoClass* renderTexture;
    MonoClass* layerMask;
    MonoClass* serializeField;

    MonoClass* enumClass;
    MonoClass* iEnumerator;
    MonoClass* systemUInt16;
    MonoClass* systemUInt32;
    MonoClass* systemInt16;
    MonoClass* systemInt32;
    MonoClass* systemByte;
    MonoClass* systemString;
    MonoClass* floatSingle;
    MonoClass* floatDouble;

    MonoClass* waitForSeconds;
    MonoClass* waitForFixedUpdate;
    MonoClass* waitForEndOfFrame;
    MonoClass* www;
    MonoClass* iPhoneKeyboard;
    MonoClass* mesh;
    MonoClass* coroutine;
    MonoClass* collision;
    MonoClass* contactPoint;
    MonoClass* controllerColliderHit;
    MonoClass* event;
    MonoClass* engineObject;
    MonoClass* hideInInspector;
    MonoClass* serializePrivateVariables;
    MonoClass* rpc;
    MonoClass* hostData;
    MonoClass* bitStream;
    MonoClass* networkPlayer;
    MonoClass* networkViewID;
    MonoClass* networkMessageInfo;
    MonoClass* guiStyle;
    MonoClass* animationCurve;
    MonoClass* boneWeight;

    // Each method entry is a separate field, so a non-null class entry says nothing about any
    // method entry; test every method before calling it.
    MonoMethod* invokeMember;
    MonoMethod* invokeStatic;
    MonoMethod* getRequiredComponents;
    MonoMethod* checkIsEditorScript;
    MonoMethod* extractStackTrace;
    MonoMethod* extractStringFromException;
    MonoMethod* postprocessStacktrace;

    MonoMethod* beginGUI;
    MonoMethod* endGUI;
    MonoMethod* beginWindows;
    MonoMethod* beginTabControlSearch;
    MonoMethod* endTabControlSearch;
    MonoMethod* getKeyboardControl;
    MonoMethod* setKeyboardControl;
    MonoMethod* endWindows;
    MonoMethod* cullAllTerrains;
    MonoMethod* cullAllTerrainsShadowCaster;
    MonoMethod* callLogCallback;

    MonoClass* detailPrototype;
    MonoClass* treePrototype;
    MonoClass* treeInstance;
    MonoClass* splatPrototype;
    MonoClass* animationEvent;
    MonoClass* assetBundleRequest;
    MonoClass* assetBundleCreateRequest;
    MonoClass* asyncOperation;
    MonoClass* cacheIndex;
    MonoClass* cachedFile;
    MonoClass* keyframe;
    MonoClass* idList;
    MonoClass* proceduralPropertyDescription;

    MonoMethod* endGUIFromException;
};

// The cache of the loaded engine assembly; null while no engine assembly is loaded.
const ScriptClassCache* GetScriptClassCacheIfLoaded();
// Takes a pointer to const, so the setter is declared not to modify the cache it is given.
void SetScriptClassCache(const ScriptClassCache* cache);
