#include "world/entity.h"

#include "content/spec.h"

Spec& Entity::spec() const {
  // Each empty handle on the way fails with the trace.
  if (!hsurface) hsurface.crash();
  if (!hentity) hentity.crash();
  Handle<Spec>& s = hentity.ptr->spec;
  return *s;
}

Shape Entity::shape() const {
  const Spec& s = spec();
  const EntityRecord& r = *hentity.ptr;
  return s.rotmov(s.select, r.pos, r.dir);
}
