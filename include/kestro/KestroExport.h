#ifndef KESTRO_KESTROEXPORT_H
#define KESTRO_KESTROEXPORT_H

// Marks what libkestro.so exports. The library is built with hidden visibility,
// so only classes and objects carrying this attribute are visible to a host; on
// a class it exports the members, the vtable and the typeinfo (dynamic_cast).
#define KESTRO_EXPORT __attribute__((visibility("default")))

#endif  // KESTRO_KESTROEXPORT_H
