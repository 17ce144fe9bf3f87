// The fixed table where the packages' game variants meet the title's own.  The title's code
// shares these records, so their layout is fixed field by field.
#pragma once

#include <cstddef>
#include <cstdint>

struct VariantBootPoke {
    uint32_t address;
    uint8_t value;
};

struct VariantDescriptor {
    char id[64];
    char display_name[64];
    char module[64];
    char save_namespace[64];
    char selector_group[64];
    int32_t selector_order;
    int32_t selector_wram_set;
    uint32_t selector_wram_address;
    uint8_t selector_wram_value;
    char package[64];
    char feature[64];
    char source_rom[64];
    uint8_t source_sha256[32];
    int32_t source_sha256_set;
    char patch_path[1024];
    uint8_t patch_sha256[32];
    int32_t patch_sha256_set;
    VariantBootPoke boot_pokes[8];
    int32_t boot_poke_count;
    uint32_t boot_entry;
};
static_assert(sizeof(VariantDescriptor) == 1696);
static_assert(offsetof(VariantDescriptor, package) == 333);
static_assert(offsetof(VariantDescriptor, source_sha256_set) == 560);
static_assert(offsetof(VariantDescriptor, patch_path) == 564);
static_assert(offsetof(VariantDescriptor, boot_pokes) == 1624);

struct VariantEntry {
    VariantDescriptor descriptor;
    int32_t builtin; // 1 for the title's own variants
    char status[160];
    uint64_t extra;
};

inline constexpr uint32_t kVariantRegistrySize = 32;

struct VariantRegistry {
    VariantEntry entries[kVariantRegistrySize];
    uint32_t count;
    VariantEntry* current;
};
extern VariantRegistry g_variant_registry;

// The live entry with this id, else a fresh zeroed one; null when the table is full.  A null
// id always takes a fresh entry.
VariantEntry* variant_registry_find_or_add(const char* id);
// Keeps the title's entries in order; `current` follows its entry or falls to the first.
void variant_registry_drop_packages();
// Null for an empty id, a collision with a built-in entry or a full table.
VariantEntry* variant_registry_add_package(const VariantDescriptor* descriptor);
