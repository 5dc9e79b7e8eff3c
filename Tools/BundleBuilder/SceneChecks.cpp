/*
 * Checks the objects about to be built and appends one message per fault to the caller's error
 * list. CheckObjectLinks builds one LinkChecks over every object, so messages can name other
 * objects by their labels. It then checks that game objects' component lists, components'
 * m_GameObject, and transforms' father and child links agree in both directions.
 * CheckConsistencyUnchanged serialises each object before and after the loader's CheckConsistency.
 * When the bytes differ, it decodes both and reports the first differing field, found by
 * FirstDifference and located by Find; transforms get a finite-value and unit-rotation check
 * instead.
 */
#include "Tools/BundleBuilder/SceneChecks.h"

#include <cmath>
#include <map>
#include <set>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/TransferFunctions/TransferBase.h"
#include "Runtime/Serialize/TypeDescription.h"
#include "Tools/BundleBuilder/BundleBuilder.h"

namespace BundleTools
{
namespace
{
// Formats one subscript step of a field path, e.g. 3 gives "[3]"; Find parses the same form back.
std::string Index(size_t i)
{
    return "[" + std::to_string(i) + "]";
}

// State for a single CheckObjectLinks run: m_Where maps instance IDs to labels for messages, and
// m_ListedBy collects, across all game objects visited so far, which one listed each component.
class LinkChecks
{
public:
    LinkChecks(const std::vector<CheckedObject>& objects, std::vector<std::string>& errors) : m_Errors(errors)
    {
        // Objects with no object are left out; if two entries share an instance ID, the later
        // label wins.
        for (const CheckedObject& checked : objects)
            if (checked.object)
                m_Where[checked.object->GetInstanceID()] = checked.where;
    }

    void GameObjectLinks(const CheckedObject& checked, Quarn::GameObject& go)
    {
        Quarn::GameObject::Container& entries = go.GetComponentContainer();
        bool hasTransform = false;
        // Index of the first component of each class that may occur only once; with such a class
        // at entries 1 and 3, the error lands on m_Component[3] and names m_Component[1].
        std::map<ClassID, size_t> firstOfClass;
        for (size_t i = 0; i < entries.size(); ++i)
        {
            const std::string field = checked.where + ".m_Component" + Index(i);
            Object* target = LookupObjectByInstanceID(entries[i].second.GetInstanceID());
            if (target == nullptr)
            {
                Error(field + ": the entry names no component");
                continue;
            }
            if (!target->IsDerivedFrom(CLASS_Component))
            {
                Error(field + ": a " + target->GetClassName() + " is not a component");
                continue;
            }
            Component& component = static_cast<Component&>(*target);
            // The back link must name this game object, or the component belongs elsewhere.
            if (component.GetGameObjectInstanceID() != go.GetInstanceID())
                Error(field + ": the component's m_GameObject names " + Describe(component.GetGameObjectInstanceID()));
            // m_ListedBy outlives this call, so a component claimed by two game objects is
            // reported at whichever is visited second, naming the first.
            std::pair<std::map<InstanceID, std::string>::iterator, bool> listed =
                m_ListedBy.insert({component.GetInstanceID(), checked.where});
            if (!listed.second)
                Error(field + ": the component is listed by " + listed.first->second + " too");
            // Any class derived from Transform also satisfies the one-Transform rule.
            hasTransform = hasTransform || target->IsDerivedFrom(CLASS_Transform);

            const ClassID classID = target->GetClassID();
            if (!IsMultipleComponentAllowed(classID))
            {
                std::pair<std::map<ClassID, size_t>::iterator, bool> first = firstOfClass.insert({classID, i});
                if (!first.second)
                    Error(field + ": a second " + target->GetClassName() + " (the first is m_Component" + Index(first.first->second) +
                          "), where a game object may have only one");
            }
            // Required components are counted with derived classes, so a subclass of the required
            // class is enough.
            for (ClassID required : GetRequiredComponents(classID))
                if (go.CountDerivedComponents(required) == 0)
                    Error(field + ": a " + target->GetClassName() + " needs a " + GetClassName(required) + " on its game object");
        }
        if (!hasTransform)
            Error(checked.where + ".m_Component: the game object has no Transform");
    }

    void ComponentLinks(const CheckedObject& checked, Component& component)
    {
        const InstanceID owner = component.GetGameObjectInstanceID();
        // No message comes from here when the owner ID is zero, names nothing, or names a
        // non-game-object; only an existing game object that omits this component is reported.
        Object* target = owner ? LookupObjectByInstanceID(owner) : nullptr;
        if (target == nullptr || !target->IsDerivedFrom(CLASS_GameObject))
            return;
        Quarn::GameObject& go = static_cast<Quarn::GameObject&>(*target);
        for (const Quarn::GameObject::ComponentPair& entry : go.GetComponentContainer())
            if (entry.second.GetInstanceID() == component.GetInstanceID())
                return;
        Error(checked.where + ".m_GameObject: " + Describe(owner) + " does not list this component in its m_Component");
    }

    void TransformLinks(const CheckedObject& checked, Transform& transform)
    {
        // A transform with no father skips straight to its children.
        if (Transform* father = transform.GetParent())
        {
            bool listed = false;
            for (CachedRef<Transform>& child : father->GetChildrenInternal())
                listed = listed || child.GetInstanceID() == transform.GetInstanceID();
            if (!listed)
                Error(checked.where + ".m_Father: " + Describe(father->GetInstanceID()) + " does not list this transform in its m_Children");
            // The walk stops at the first transform seen twice; only a loop through this one is its error.
            std::set<Transform*> seen = {&transform};
            // seen ends the walk at any loop not through this transform, so the walk always
            // terminates; such a loop is reported when its own members are checked.
            for (Transform* up = father; up != nullptr; up = up->GetParent())
            {
                if (up == &transform)
                {
                    Error(checked.where + ".m_Father: the father chain loops back to this transform");
                    break;
                }
                if (!seen.insert(up).second)
                    break;
            }
        }
        std::set<InstanceID> children;
        Transform::TransformComList& list = transform.GetChildrenInternal();
        for (size_t i = 0; i < list.size(); ++i)
        {
            const std::string field = checked.where + ".m_Children" + Index(i);
            // Each extra copy of a child ID is reported once and is not resolved again.
            if (!children.insert(list[i].GetInstanceID()).second)
            {
                Error(field + ": the child is listed twice");
                continue;
            }
            Transform* child = list[i].Resolve();
            if (child == nullptr)
            {
                Error(field + ": the entry names no transform");
                continue;
            }
            Transform* childFather = child->GetParent();
            // The child must name this transform as father, the mirror of the m_Father check
            // above.
            if (childFather != &transform)
                Error(field + ": the child's m_Father names " + (childFather ? Describe(childFather->GetInstanceID()) : std::string("no transform")));
        }
    }

private:
    // Label of an object in the build, otherwise a text that depends only on whether the ID is
    // zero.
    std::string Describe(InstanceID id) const
    {
        std::map<InstanceID, std::string>::const_iterator it = m_Where.find(id);
        if (it != m_Where.end())
            return it->second;
        return id ? "an object outside this build" : "no game object";
    }
    void Error(const std::string& message) { m_Errors.push_back(message); }

    std::vector<std::string>& m_Errors;
    std::map<InstanceID, std::string> m_Where;
    std::map<InstanceID, std::string> m_ListedBy;
};

// The first field (as a dotted path) where two decoded values differ.
std::string FirstDifference(const Json& a, const Json& b, const std::string& path)
{
    // Leaves, mismatched types, and containers of different sizes are compared whole and yield the
    // current path; e.g. {"x":[1,2]} against {"x":[1,3]} from "" gives ".x[1]", while {"x":[1]}
    // against {"x":[1,2]} gives ".x". An empty result means no difference.
    if (a.type() != b.type() || (!a.is_object() && !a.is_array()) || a.size() != b.size())
        return a == b ? std::string() : path;
    if (a.is_array())
    {
        for (size_t i = 0; i < a.size(); ++i)
        {
            std::string inner = FirstDifference(a[i], b[i], path + Index(i));
            if (!inner.empty())
                return inner;
        }
        return std::string();
    }
    for (Json::const_iterator it = a.begin(); it != a.end(); ++it)
    {
        // Sizes are equal here, so a key missing from b means b holds some other key in its place.
        if (!b.contains(it.key()))
            return path + "." + it.key();
        std::string inner = FirstDifference(it.value(), b[it.key()], path + "." + it.key());
        if (!inner.empty())
            return inner;
    }
    return std::string();
}

const Json* Find(const Json& root, const std::string& path)
{
    // Paths are ".name" and "[i]" steps, as FirstDifference makes them.
    const Json* at = &root;
    size_t i = 0;
    while (i < path.size() && at)
    {
        if (path[i] == '[')
        {
            const size_t end = path.find(']', i);
            // "[12]" gives element 12; i moves past the closing bracket.
            at = &(*at)[std::stoul(path.substr(i + 1, end - i - 1))];
            i = end + 1;
        }
        else
        {
            // The key runs from after the dot to the next '.' or '[' (npos compares largest, so
            // min picks whichever exists); ".m_Name[2]" gives "m_Name", with i left on '['.
            const size_t end = std::min(path.find('.', i + 1), path.find('[', i + 1));
            const std::string key = path.substr(i + 1, end == std::string::npos ? std::string::npos : end - i - 1);
            // A missing key yields null, and the caller prints a placeholder instead of a value.
            at = at->contains(key) ? &(*at)[key] : nullptr;
            i = end == std::string::npos ? path.size() : end;
        }
    }
    return at;
}
} // namespace

// A Transform gets both the component checks and the transform checks.
void CheckObjectLinks(const std::vector<CheckedObject>& objects, std::vector<std::string>& errors)
{
    LinkChecks checks(objects, errors);
    for (const CheckedObject& checked : objects)
    {
        if (checked.object == nullptr)
            continue;
        if (checked.object->IsDerivedFrom(CLASS_GameObject))
            checks.GameObjectLinks(checked, static_cast<Quarn::GameObject&>(*checked.object));
        else if (checked.object->IsDerivedFrom(CLASS_Component))
        {
            checks.ComponentLinks(checked, static_cast<Component&>(*checked.object));
            if (checked.object->IsDerivedFrom(CLASS_Transform))
                checks.TransformLinks(checked, static_cast<Transform&>(*checked.object));
        }
    }
}

void CheckConsistencyUnchanged(const std::vector<CheckedObject>& objects, ReferenceCodec& references,
                               std::vector<std::string>& errors)
{
    for (const CheckedObject& checked : objects)
    {
        Object* object = checked.object;
        // Game objects carry only links, which CheckObjectLinks covers; transforms are checked by
        // value below because normalising may change their bytes.
        if (object == nullptr || object->IsDerivedFrom(CLASS_GameObject))
            continue;
        if (object->IsDerivedFrom(CLASS_Transform))
        {
            // The loader normalises the rotation, which may move its last bit: only a real change counts.
            const Transform& t = static_cast<const Transform&>(*object);
            const Quaternionf& q = t.GetLocalRotation();
            // Ten values: rotation x,y,z,w, then position, then scale; the field index maps 0–3 to
            // rotation, 4–6 to position and 7–9 to scale, so i = 5 names m_LocalPosition. Only the
            // first non-finite value is reported.
            const float values[] = {q.x, q.y, q.z, q.w, t.GetLocalPosition().x, t.GetLocalPosition().y, t.GetLocalPosition().z,
                                    t.GetLocalScale().x, t.GetLocalScale().y, t.GetLocalScale().z};
            const char* const fields[] = {"m_LocalRotation", "m_LocalPosition", "m_LocalScale"};
            bool finite = true;
            for (int i = 0; i < 10 && finite; ++i)
                if (!std::isfinite(values[i]))
                {
                    errors.push_back(checked.where + "." + fields[i < 4 ? 0 : i < 7 ? 1 : 2] + ": not a finite number (the loader would make it 0)");
                    finite = false;
                }
            const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
            // The length tolerance is 1e-4: 1.00005 passes, 1.001 is reported; the check is
            // skipped after a non-finite value.
            if (finite && std::fabs(length - 1.0f) > 1e-4f)
                errors.push_back(checked.where + ".m_LocalRotation: not a unit quaternion (length " + std::to_string(length) +
                                 "; the loader would normalise it)");
            continue;
        }
        // The type tree comes from the object before CheckConsistency runs, and both byte copies
        // are decoded with it.
        TypeDescription tree;
        GenerateTypeDescription(*object, tree, kReadWriteFromSerializedFile);
        const std::vector<UInt8> before = WriteObjectForMemory(*object);
        object->CheckConsistency();
        const std::vector<UInt8> after = WriteObjectForMemory(*object);
        // Identical bytes mean the loader's check leaves the object as it is.
        if (before == after)
            continue;
        Json was, now;
        std::string error;
        // If either copy fails to decode, only the generic message is given.
        if (!DecodeObjectBytes(tree, before.data(), before.size(), references, was, &error) ||
            !DecodeObjectBytes(tree, after.data(), after.size(), references, now, &error))
        {
            errors.push_back(checked.where + ": the loader's consistency check would change this object");
            continue;
        }
        // The path starts with "." or "[", so it joins the label directly, e.g. "X.m_Speed" for an
        // object labelled "X".
        const std::string path = FirstDifference(was, now, "");
        const Json* from = Find(was, path);
        const Json* to = Find(now, path);
        errors.push_back(checked.where + path + ": the loader would change " + (from ? from->dump() : "the value") + " to " +
                         (to ? to->dump() : "another value"));
    }
}
}
