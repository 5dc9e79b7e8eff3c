#pragma once
// A component read from a file may name a game object that does not list it (a damaged or hostile
// file). The game object's own check drops entries that do not point back; this is the other
// side: such a component is detached, or it would keep a pointer to that game object after the
// game object and its real components are destroyed.
class Object;

// Main thread, after the object's consistency check. Does nothing for anything but components.
void DetachComponentNotListedByItsGameObject(Object& object);
