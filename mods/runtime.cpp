/*
 * Holds the process-wide mod state and carries it from a mods root to the start of the game.
 * Initialising scans the packages, reads the saved choices, resolves them and registers variants;
 * committing resolves again, saves the choices, keeps the accepted plan and publishes the MSU-1
 * variable and the variants. Both report a failure through last_error, copied to the caller's
 * string when there is one. A commit without a completed initialisation does nothing and reports
 * success.
 */
#include "mods/runtime.h"

#include "mods/state_file.h"
#include "mods/variant_registry.h"
#include "services/coverage.h"
#include "services/text.h"

#include <cstdlib>
#include <cstring>

namespace fs = std::filesystem;

namespace {

// For callees that were handed last_error as their error string and have already filled it;
// fail_with is for messages made here.
bool failed(std::string* error) {
    if (error) *error = mods_runtime().last_error;
    return false;
}

bool fail_with(std::string* error, const std::string& message) {
    mods_runtime().last_error = message;
    return failed(error);
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// 64 hexadecimal digits into 32 bytes; a stray character leaves the flag clear.
void hex_to_bytes(const std::string& hex, uint8_t (&out)[32], int32_t& set) {
    if (hex.size() != 64) return;
    // Digits are gathered in a local array first, so a bad one halfway leaves the caller's bytes
    // untouched.
    uint8_t bytes[32];
    for (size_t i = 0; i < 32; ++i) {
        const int hi = hex_digit(hex[2 * i]), lo = hex_digit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return;
        bytes[i] = uint8_t(hi << 4 | lo);
    }
    std::memcpy(out, bytes, 32);
    set = 1;
}

VariantDescriptor describe(const ModManifest& m, const ModVariant& v) {
    VariantDescriptor d;
    // The set flags and the poke count rely on starting at zero, as the code below sets or raises
    // them only when there is data.
    std::memset(&d, 0, sizeof d);
    text_copy_utf8(d.id, sizeof d.id, v.id.c_str());
    text_copy_utf8(d.display_name, sizeof d.display_name, v.display_name.c_str());
    text_copy_utf8(d.module, sizeof d.module, v.module.c_str());
    text_copy_utf8(d.save_namespace, sizeof d.save_namespace, v.save_namespace.c_str());
    text_copy_utf8(d.selector_group, sizeof d.selector_group, v.selector_group.c_str());
    // Only the low 32 bits are kept: 4294967297 becomes 1.
    d.selector_order = int32_t(uint32_t(uint64_t(v.selector_order)));
    d.selector_wram_set = v.selector_wram_set ? 1 : 0;
    d.selector_wram_address = v.selector_wram_address;
    d.selector_wram_value = v.selector_wram_value;
    text_copy_utf8(d.package, sizeof d.package, m.id.c_str());
    text_copy_utf8(d.feature, sizeof d.feature, v.feature.c_str());
    text_copy_utf8(d.source_rom, sizeof d.source_rom, v.source_rom.c_str());
    if (!v.source_rom.empty())
        if (const ModResource* r = mods_find_resource(m, v.feature, v.source_rom))
            hex_to_bytes(r->sha256, d.source_sha256, d.source_sha256_set);
    // A patch must match both the feature and the id, and the first match is used. Without a match
    // the path stays empty and the hash flag clear.
    if (!v.patch.empty()) {
        for (const ModPatch& p : m.patches) {
            if (p.feature != v.feature || p.id != v.patch) continue;
            text_copy_utf8(d.patch_path, sizeof d.patch_path, (m.folder / p.file).string().c_str());
            hex_to_bytes(p.target_sha256, d.patch_sha256, d.patch_sha256_set);
            break;
        }
    }
    for (const BootPoke& poke : v.boot_pokes) {
        // The copy stops at eight pokes; a ninth and any after it are left out.
        if (d.boot_poke_count == 8) break;
        d.boot_pokes[d.boot_poke_count++] = {poke.address, poke.value};
    }
    d.boot_entry = v.boot_entry;
    return d;
}

} // namespace

ModRuntime& mods_runtime() {
    static ModRuntime runtime;
    return runtime;
}

void mods_refresh_plan() { mods_runtime().plan = mods_resolve(); }

bool mods_initialize(const fs::path& root, const std::string& game_id,
                     const std::string& target_sha256, std::string* error) {
    ModRuntime& rt = mods_runtime();
    // Replacing the whole object ends the old catalog and plan, so manifest pointers taken earlier
    // must not be used after this.
    rt = ModRuntime{};
    rt.root = root;
    rt.game_id = game_id;
    rt.target_sha256 = target_sha256;
    if (game_id.empty() || !mods_valid_sha256(target_sha256))
        return fail_with(error, "invalid SNES mod target identity");
    if (!mods_scan_packages(&rt.last_error) || !mods_read_state(&rt.last_error)) return failed(error);
    rt.plan = mods_resolve();
    mods_apply_variants();
    // Set last, so after a failure at any earlier step mods_commit has no effect and the launcher
    // gets no provider.
    rt.initialised = 1;
    rt.last_error.clear();
    return true;
}

bool mods_commit(const fs::path& rom_path, std::string* error) {
    ModRuntime& rt = mods_runtime();
    if (!rt.initialised) return true;
    // An empty path skips the ROM check.
    if (!rom_path.empty()) {
        std::string sha;
        if (!mods_hash_rom(rom_path, sha, &rt.last_error)) return failed(error);
        if (sha != rt.target_sha256)
            return fail_with(error, "The selected ROM does not match this mod catalog target.");
    }
    // Resolved afresh because resource files may have changed on disk since the last plan.
    rt.plan = mods_resolve();
    if (!rt.plan.ok) return fail_with(error, "Resolve the highlighted mod conflicts before Play.");
    // Choices are written only after the plan has passed, so a refused commit leaves the state
    // file as it was.
    if (!mods_write_state(&rt.last_error)) return failed(error);
    // Plugin activation reads this copy, so plans refreshed later do not affect it.
    rt.committed_plan = rt.plan;
    if (!mods_apply_environment(&rt.last_error)) return failed(error);
    mods_apply_variants();
    rt.last_error.clear();
    return true;
}

// The first non-empty pack in package order is published, yet later ones are still validated and
// can fail the call. An optional pack with no path passes and leaves the variable to the others.
bool mods_apply_environment(std::string* error) {
    std::string pack;
    for (const auto& entry : mods_runtime().catalog) {
        const ModManifest* m = mods_active_manifest(entry.first);
        if (!m) continue;
        for (const ModFeature& f : m->features) {
            if (!mods_feature_enabled(*m, f)) continue;
            for (const ModResource& r : m->resources) {
                if (r.feature != f.id || r.identity != "snes.msu1.pack") continue;
                const std::string path = mods_resource_path(*m, f, r);
                std::string status;
                if (!mods_validate_resource_path(r, path, &status)) {
                    if (error) *error = status;
                    return false;
                }
                if (pack.empty()) pack = path;
            }
        }
    }
    // With no pack the variable is removed, so a value from an earlier commit or from the parent
    // process does not reach the game.
    if (!pack.empty()) {
        if (setenv("KORVATH_MSU1", pack.c_str(), 1) != 0) {
            if (error) *error = "cannot set MSU-1 resource environment";
            return false;
        }
    } else if (unsetenv("KORVATH_MSU1") != 0) {
        if (error) *error = "cannot clear MSU-1 resource environment";
        return false;
    }
    return true;
}

void mods_apply_variants() {
    // Dropping first makes a repeated call replace the package variants instead of adding to them.
    // Variants are registered whether or not their feature is on.
    variant_registry_drop_packages();
    for (const auto& entry : mods_runtime().catalog) {
        const ModManifest* m = mods_active_manifest(entry.first);
        if (!m) continue;
        for (const ModVariant& v : m->variants) {
            const VariantDescriptor d = describe(*m, v);
            variant_registry_add_package(&d);
        }
    }
}
