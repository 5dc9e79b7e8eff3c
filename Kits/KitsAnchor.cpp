// Keeps the kits library non-empty while kits are added one by one.
namespace Kits { int kAnchor = 0; }
