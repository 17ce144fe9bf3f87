/*
 * Keeps the game variants in one global fixed array where built-in and package records share the
 * same slots. Adding a package checks its id against the built-ins, goes through the shared
 * find-or-add step, then copies the descriptor over and fills in blank names. Dropping packages
 * compacts the array in place, so an entry pointer held across that call may afterwards name
 * another variant.
 */
#include "mods/variant_registry.h"

#include "services/text.h"

#include <cstdio>
#include <cstring>

VariantRegistry g_variant_registry;


VariantEntry* variant_registry_find_or_add(const char* id) {
    VariantRegistry& r = g_variant_registry;
    if (id)
        for (uint32_t i = 0; i < r.count; ++i)
            if (std::strcmp(r.entries[i].descriptor.id, id) == 0) return &r.entries[i];
    if (r.count == kVariantRegistrySize) {
        std::fprintf(stderr, "[variant] registry full (%u); '%s' dropped\n", kVariantRegistrySize,
                     id ? id : "");
        return nullptr;
    }
    VariantEntry* e = &r.entries[r.count++];
    // The id is zeroed too, so a lookup can't match this entry until the caller writes one.
    std::memset(e, 0, sizeof *e);
    return e;
}

void variant_registry_drop_packages() {
    VariantRegistry& r = g_variant_registry;
    VariantEntry* current = nullptr;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < r.count; ++i) {
        if (!r.entries[i].builtin) continue;
        // With built-in A, package P and built-in B, B moves from slot 2 to slot 1, and a
        // `current` on B must follow it there.
        if (r.current == &r.entries[i]) current = &r.entries[kept];
        if (kept != i) r.entries[kept] = r.entries[i];
        ++kept;
    }
    r.count = kept;
    r.current = current ? current : kept ? &r.entries[0] : nullptr;
}

VariantEntry* variant_registry_add_package(const VariantDescriptor* d) {
    if (!d || !d->id[0]) return nullptr;
    VariantRegistry& r = g_variant_registry;
    for (uint32_t i = 0; i < r.count; ++i) {
        if (r.entries[i].builtin && std::strcmp(r.entries[i].descriptor.id, d->id) == 0) {
            std::fprintf(stderr,
                         "[variant] package variant '%s' collides with the title's builtin "
                         "variant; ignored\n",
                         d->id);
            return nullptr;
        }
    }
    VariantEntry* e = variant_registry_find_or_add(d->id);
    if (!e) return nullptr;
    // An id that a package already added lands on its old slot, so the later descriptor replaces
    // the earlier.
    e->descriptor = *d;
    VariantDescriptor& v = e->descriptor;
    if (!v.display_name[0]) text_copy_utf8(v.display_name, sizeof v.display_name, v.id);
    if (!v.save_namespace[0]) text_copy_utf8(v.save_namespace, sizeof v.save_namespace, v.id);
    if (!v.selector_group[0]) text_copy_utf8(v.selector_group, sizeof v.selector_group, "default");
    if (v.boot_poke_count > 8) v.boot_poke_count = 8;
    e->builtin = 0;
    text_copy_utf8(e->status, sizeof e->status, "not yet checked");
    e->extra = 0;
    return e;
}
