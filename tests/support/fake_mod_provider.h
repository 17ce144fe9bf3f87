// A mod provider table of the test's own, for the programs that work on mods only through
// the table: packages and features held in plain records, every call recorded, and any slot
// left null or made to fail with a given error text.  The optional slots (resources,
// versions, package options, load errors, Quick Mods) are filled on request.  A commit can be
// made slow: it waits at a gate the test opens, so a worker thread can be caught mid-commit.
#pragma once

#include "mods/snes_mod_runtime.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// One feature as the provider serves it. Only info is handed out whole, by feature_get; the lists
// behind it are reached one entry at a time through the option, choice, diagnostic and resource
// slots.
struct FakeModFeature {
    ModFeatureInfo info{};
    std::vector<ModOptionInfo> options;
    // Kept parallel to options: choices[i] belongs to options[i], and choice_get relies on that
    // position. add_option pushes to both, so a test that edits one list by hand must edit the
    // other too.
    std::vector<std::vector<ModChoiceInfo>> choices; // one list per option
    std::vector<ModDiagnosticInfo> diagnostics;
    std::vector<ModResourceInfo> resources;
};

class FakeModProvider {
  public:
    std::vector<ModPackageInfo> packages;
    std::vector<FakeModFeature> features;
    // Installed versions by package id; a package without an entry has its own version only.
    std::map<std::string, std::vector<ModVersionInfo>> versions;
    // Package-level options by package id, with one choice list per option.
    std::map<std::string, std::vector<ModOptionInfo>> package_options;
    // Parallel to package_options under the same package id; package_choice_get takes the position
    // found in one list and uses it in the other.
    std::map<std::string, std::vector<std::vector<ModChoiceInfo>>> package_choices;
    // Errors that belong to no package or feature, served by index through the load error slots
    // once offer_every_slot has filled those.
    std::vector<ModDiagnosticInfo> load_errors;
    // Every call as its slot name and its text arguments, one entry each.
    std::vector<std::string> calls;
    // What provider_install does beyond succeeding; given the archive path.
    std::function<void(FakeModProvider&, const std::string&)> on_install;
    // The text provider_error hands out. A failing slot overwrites it and a later success does not
    // clear it, so it is the latest failure, not the state of the latest call.
    std::string error;

    // Fills the basic slots. The optional ones stay null until offer_resources, offer_every_slot,
    // slow_commit or ask_preparation sets them, so a plain provider also serves to test a table
    // without them.
    FakeModProvider() {
        // The callbacks are static functions, and self() casts their ctx back to this object, so
        // the context has to be this very instance.
        table_.context = this;
        table_.provider_package_count = package_count;
        table_.provider_package_get = package_get;
        table_.provider_install = install;
        table_.provider_remove = remove;
        table_.provider_commit = commit;
        table_.provider_error = error_text;
        table_.provider_feature_count = feature_count;
        table_.provider_feature_get = feature_get;
        table_.provider_feature_option_get = option_get;
        table_.provider_feature_choice_get = choice_get;
        table_.provider_feature_enable = feature_enable;
        table_.provider_feature_set_option = set_option;
        table_.provider_diagnostic_count = diagnostic_count;
        table_.provider_diagnostic_get = diagnostic_get;
        table_.archive_extension = ".snesmod";
        table_.archive_description = "Korvath mod package (.snesmod)";
    }
    // A copy would carry a table whose context still points at the first object, so its calls
    // would be recorded and answered there. Copying is therefore ruled out.
    FakeModProvider(const FakeModProvider&) = delete;
    FakeModProvider& operator=(const FakeModProvider&) = delete;

    // The table lives inside this object, so the pointer is good only as long as the provider is.
    // Later calls such as leave_null change the same table the caller already holds.
    ModProvider* table() { return &table_; }
    void set_locks_unavailable(bool on) { table_.provider_flags.locks_unavailable = on ? 1 : 0; }

    // Asks for preparation before PLAY: provider_prepare_commit answers `answer` (1 prepared,
    // 0 commit needed, else a failure) and provider_job_handle hands out `token`.
    void ask_preparation(int answer, void* token = nullptr) {
        // Both answers are public fields read at call time, so a test may change them between two
        // calls without filling the slots again.
        prepare_answer = answer;
        prepare_token = token;
        table_.provider_flags.prepare_before_play = 1;
        table_.provider_prepare_commit = prepare_commit;
        table_.provider_job_handle = job_handle;
    }
    int prepare_answer = 1;
    void* prepare_token = nullptr;

    // The commit stops at the gate until open_gate().  A cancellable one commits through
    // provider_commit_progress and, while it waits, reports (0.5, "Working") every
    // millisecond, giving up with the error "Stopped." when told to; after the gate it reports
    // (1, "Done").  A plain one just waits.
    void slow_commit(bool cancellable) {
        // Read by commit alone; commit_progress goes to the gate whenever its slot is called. The
        // provider_commit slot stays filled in both cases and, if called, waits at the gate with
        // no way to stop it.
        slow_ = true;
        table_.provider_commit_progress = cancellable ? commit_progress : nullptr;
    }
    void wait_until_committing() {
        // Returns once a commit has reached the gate. The commit has to run on another thread, and
        // it has to be a slow one that is not made to fail: otherwise arrive() is not reached and
        // this waits on. Since the call is recorded before arrive(), its entry is already in calls
        // when this returns.
        std::unique_lock<std::mutex> hold(gate_lock_);
        // The predicate covers both a spurious wakeup and a commit that arrived before this wait
        // began, whose notification would otherwise be missed.
        gate_changed_.wait(hold, [&] { return committing_; });
    }
    void open_gate() {
        // The gate has no way to close again. Opened before the commit starts, it lets that commit
        // straight through, and later commits on the same provider do not stop either.
        std::lock_guard<std::mutex> hold(gate_lock_);
        // Set under the lock so that a waiter cannot test the flag, miss this change and then
        // sleep through the notification.
        gate_open_ = true;
        gate_changed_.notify_all();
    }

    // The slot, by its name ("provider_install"), answers 0 and leaves the text as the error.
    void fail(const std::string& slot, const std::string& text) { failing_[slot] = text; }
    // The slot, by its name, is left empty in the table.
    void leave_null(const std::string& slot) {
        // Each line clears its field only when the name matches, so a name that is not in this
        // list changes nothing. Call this after the offer_ methods, because they fill their slots
        // again.
        null_if(slot, "provider_package_count", table_.provider_package_count);
        null_if(slot, "provider_package_get", table_.provider_package_get);
        null_if(slot, "provider_option_get", table_.provider_option_get);
        null_if(slot, "provider_choice_get", table_.provider_choice_get);
        null_if(slot, "provider_version_count", table_.provider_version_count);
        null_if(slot, "provider_version_get", table_.provider_version_get);
        null_if(slot, "provider_install", table_.provider_install);
        null_if(slot, "provider_remove", table_.provider_remove);
        null_if(slot, "provider_enable", table_.provider_enable);
        null_if(slot, "provider_select", table_.provider_select);
        null_if(slot, "provider_set_option", table_.provider_set_option);
        null_if(slot, "provider_commit", table_.provider_commit);
        null_if(slot, "provider_error", table_.provider_error);
        null_if(slot, "provider_feature_count", table_.provider_feature_count);
        null_if(slot, "provider_feature_get", table_.provider_feature_get);
        null_if(slot, "provider_feature_option_get", table_.provider_feature_option_get);
        null_if(slot, "provider_feature_choice_get", table_.provider_feature_choice_get);
        null_if(slot, "provider_feature_enable", table_.provider_feature_enable);
        null_if(slot, "provider_feature_set_option", table_.provider_feature_set_option);
        null_if(slot, "provider_diagnostic_count", table_.provider_diagnostic_count);
        null_if(slot, "provider_diagnostic_get", table_.provider_diagnostic_get);
        null_if(slot, "provider_feature_resource_count", table_.provider_feature_resource_count);
        null_if(slot, "provider_feature_resource_get", table_.provider_feature_resource_get);
        null_if(slot, "provider_feature_resource_set_path",
                table_.provider_feature_resource_set_path);
        null_if(slot, "provider_load_error_count", table_.provider_load_error_count);
        null_if(slot, "provider_load_error_get", table_.provider_load_error_get);
        null_if(slot, "provider_set_quick_mod", table_.provider_set_quick_mod);
    }

    // The calls of one slot, in order, each with its arguments ("provider_commit (null)").
    std::vector<std::string> calls_of(const std::string& slot) const {
        std::vector<std::string> found;
        // The space after the slot name keeps longer names out: asking for "provider_commit" finds
        // "provider_commit game.sfc" but not "provider_commit_progress game.sfc". A call without
        // arguments is recorded as the bare name and is caught by the equality.
        for (const std::string& c : calls)
            if (c == slot || c.rfind(slot + " ", 0) == 0) found.push_back(c);
        return found;
    }

    // Adds a package whose name is its id until the test sets another. The reference points into
    // packages, and a further add_package may move the records, so finish with one before adding
    // the next.
    ModPackageInfo& add_package(const char* id, const char* version, bool removable = true) {
        ModPackageInfo p{};
        copy(p.id, id);
        copy(p.version, version);
        copy(p.name, id);
        p.removable = removable ? 1 : 0;
        packages.push_back(p);
        return packages.back();
    }
    // Adds a feature with matching enabled flag and status text. The reference points into
    // features and may be invalidated by the next add_feature.
    FakeModFeature& add_feature(const char* package, const char* id, const char* name,
                                bool enabled = false) {
        FakeModFeature f;
        copy(f.info.package_id, package);
        copy(f.info.feature_id, id);
        copy(f.info.name, name);
        // The version is taken from the package as it stands now, so the package has to be added
        // first; without it the feature's version stays empty.
        for (const ModPackageInfo& p : packages)
            if (std::strcmp(p.id, package) == 0) copy(f.info.version, p.version);
        f.info.enabled = enabled ? 1 : 0;
        copy(f.info.status, enabled ? "Enabled" : "Disabled");
        features.push_back(f);
        return features.back();
    }
    // An option of the feature; choices as value and label pairs.
    static ModOptionInfo&
    add_option(FakeModFeature& f, const char* id, int type, const char* value,
               std::vector<std::pair<const char*, const char*>> choices = {}) {
        // Everything not set below starts at zero or empty: the range, the group, the description
        // and the default value. Callers fill what they need through the returned reference, which
        // holds until the next option is added to the same feature.
        ModOptionInfo o{};
        copy(o.id, id);
        // The id doubles as the label until the caller sets a proper one.
        copy(o.label, id);
        copy(o.value, value);
        o.type = type;
        o.step = 1;
        o.choice_count = static_cast<int32_t>(choices.size());
        std::vector<ModChoiceInfo> list;
        for (const auto& [v, label] : choices) {
            ModChoiceInfo c{};
            copy(c.value, v);
            copy(c.label, label);
            list.push_back(c);
        }
        f.options.push_back(o);
        // Pushed even when empty, so that an option without choices still takes up its place and
        // later options keep the same index in both lists.
        f.choices.push_back(list);
        // The count travels in info, which is what feature_get copies out, so it has to follow the
        // list. Options pushed straight into f.options would leave it behind.
        f.info.option_count = static_cast<int32_t>(f.options.size());
        return f.options.back();
    }
    // Both ids must match, since two packages may use the same feature id. The pointer goes into
    // features, so it lasts until that list changes; null means there is no such feature.
    FakeModFeature* find(const char* package, const char* feature) {
        for (FakeModFeature& f : features)
            if (std::strcmp(f.info.package_id, package) == 0 &&
                std::strcmp(f.info.feature_id, feature) == 0)
                return &f;
        return nullptr;
    }

    // Copies text into a fixed array whose size is deduced from the field, so a plain pointer will
    // not compile here. Longer text is cut to N - 1 characters and still terminated: "abcdef" in a
    // char[4] becomes "abc". Null is stored as an empty string.
    template <size_t N> static void copy(char (&field)[N], const char* text) {
        std::snprintf(field, N, "%s", text ? text : "");
    }

    // Fills the three resource slots; a path is taken as given unless the slot fails.
    void offer_resources() {
        table_.provider_feature_resource_count = resource_count;
        table_.provider_feature_resource_get = resource_get;
        table_.provider_feature_resource_set_path = resource_set_path;
    }
    // Every optional slot: resources, versions with select, the package switch and its
    // options, load errors and the Quick Mods mark.
    void offer_every_slot() {
        // Resources have their own method because a test may want them without the rest.
        offer_resources();
        table_.provider_version_count = version_count;
        table_.provider_version_get = version_get;
        table_.provider_select = select;
        table_.provider_enable = package_enable;
        table_.provider_option_get = package_option_get;
        table_.provider_choice_get = package_choice_get;
        table_.provider_set_option = package_set_option;
        table_.provider_load_error_count = load_error_count;
        table_.provider_load_error_get = load_error_get;
        table_.provider_set_quick_mod = set_quick_mod;
    }
    // Installed versions of a package, the selected one first unless named.
    void add_versions(const char* package, std::initializer_list<const char*> list,
                      const char* selected = nullptr) {
        // Creates the list on first use. From then on the version slots answer from it and no
        // longer from the package's own version, so the list should include that version too.
        std::vector<ModVersionInfo>& into = versions[package];
        for (const char* v : list) {
            ModVersionInfo info{};
            copy(info.version, v);
            // Without a name, the first entry of an empty list is marked: "1.2.0", "1.1.0" gives 1
            // and 0. A second call for the same package finds the list filled and marks none. A
            // name found in the list marks that entry wherever it stands. The package's own
            // version field is not touched.
            info.selected = selected ? std::strcmp(v, selected) == 0 : into.empty();
            info.removable = 1;
            into.push_back(info);
        }
    }
    ModOptionInfo&
    add_package_option(const char* package, const char* id, int type, const char* value,
                       std::vector<std::pair<const char*, const char*>> choices = {}) {
        // A throwaway feature lets add_option build the option and its choice list in the usual
        // way. Both are copied into the maps before it goes out of scope, so the reference
        // returned must be the map's entry and not o.
        FakeModFeature holder;
        ModOptionInfo& o = add_option(holder, id, type, value, std::move(choices));
        package_options[package].push_back(o);
        package_choices[package].push_back(holder.choices.back());
        // Keeps the package's count in step with its list. Add the package first: for an id not in
        // packages the option is stored but no count is updated.
        for (ModPackageInfo& p : packages)
            if (std::strcmp(p.id, package) == 0)
                p.option_count = static_cast<int32_t>(package_options[package].size());
        return package_options[package].back();
    }
    // A catalogue that shows every part of the Mods page: groups with an empty one, both
    // badges, a feature that needs attention, options of all five kinds, a files block,
    // credits with links, two versions of one package, Quick Mods marks, a load error and
    // names holding "##" and "###".
    void fill_showcase() {
        // Refills the slots, so a test that wants one of them empty calls leave_null after this.
        offer_every_slot();
        ModPackageInfo& fen = add_package("fen.visuals", "1.2.0");
        copy(fen.name, "Brighter Fen");
        copy(fen.author, "Ada Moss and Bo Reed");
        copy(fen.credits[0].name, "Ada Moss");
        copy(fen.credits[0].url, "https://example.org/ada");
        // The count has to match the entries filled in credits.
        fen.credit_count = 1;
        copy(fen.description, "Warmer colours and a wider view of the fen.");
        copy(fen.license, "CC-BY-4.0");
        // The first entry is the package's own version, so the default mark falls on 1.2.0 and
        // agrees with add_package above.
        add_versions("fen.visuals", {"1.2.0", "1.1.0", "1.0.0"});
        ModPackageInfo& music = add_package("fen.music", "2.0.0");
        copy(music.name, "Fen Orchestra");
        // No version list is added here, so the version slots answer with the single version 0.1.0
        // made up from the package record.
        add_package("fen.tools", "0.1.0");

        // The packages are in place by now, so add_feature can give this one version 1.2.0.
        FakeModFeature& colours = add_feature("fen.visuals", "colours", "Richer colours", true);
        copy(colours.info.package_name, "Brighter Fen");
        copy(colours.info.group, "Presentation");
        copy(colours.info.author, "Ada Moss and Bo Reed");
        colours.info.credits[0] = fen.credits[0];
        colours.info.credit_count = 1;
        copy(colours.info.description, "Deeper greens, warmer skies and a brighter fen at night.");
        colours.info.quick_mod = 1;
        add_option(colours, "vivid", 0, "true");
        copy(colours.options.back().label, "Vivid skies");
        copy(colours.options.back().description, "Deeper blues over the fen.");
        add_option(colours, "palette", 1, "dusk", {{"dusk", "Dusk"}, {"dawn", "Dawn"}});
        copy(colours.options.back().label, "Palette");
        // The minimum is left at zero, giving a range of 0 to 100 in steps of 10 with the value at
        // 40.
        ModOptionInfo& glow = add_option(colours, "glow", 2, "40");
        copy(glow.label, "Glow");
        copy(glow.group, "Light");
        glow.max = 100;
        glow.step = 10;
        // The same type as the one above but with a minimum above zero, the slider flag and a
        // display scale, so both forms of it appear in one group.
        ModOptionInfo& scale = add_option(colours, "gamma", 2, "220");
        copy(scale.label, "Gamma");
        copy(scale.group, "Light");
        scale.min = 100;
        scale.max = 300;
        scale.slider = 1;
        scale.display_scale = 100;
        add_option(colours, "title", 3, "Glimmerfen");
        copy(colours.options.back().label, "Window title");
        // The value holds three comma-separated entries while the default below has one, so the
        // option differs from its default.
        add_option(colours, "peek", 4, "key:4,none,mouse:3");
        copy(colours.options.back().label, "Peek");
        copy(colours.options.back().default_value, "key:4");
        ModResourceInfo& rom = add_resource(colours, "rom", "Base ROM", true);
        copy(rom.path, "/home/player/games/glimmerfen.sfc");
        copy(rom.status, "Verified");
        rom.valid = 1;
        // The counterpart to the one above: not required, with no path and valid left at zero.
        ModResourceInfo& pack = add_resource(colours, "pack", "Texture pack", false);
        copy(pack.format, "directory");
        copy(pack.status, "Not installed");

        FakeModFeature& wide = add_feature("fen.visuals", "wide", "Widescreen", false);
        copy(wide.info.package_name, "Brighter Fen");
        copy(wide.info.group, "Presentation");
        wide.info.badge = 1;
        FakeModFeature& score = add_feature("fen.music", "score", "Orchestral score", true);
        copy(score.info.package_name, "Fen Orchestra");
        copy(score.info.group, "Sound");
        score.info.needs_attention = 1;
        copy(score.info.status, "Needs attention: the music folder is missing");
        score.info.quick_mod = 1;
        // Left without a group, as is the "skip" feature below; these two make the empty group.
        FakeModFeature& tracer = add_feature("fen.tools", "tracer", "Frame tracer", false);
        copy(tracer.info.description, "Writes a trace of every frame.");
        tracer.info.badge = 2;
        add_feature("fen.tools", "skip", "Skip intro", false).info.quick_mod = 1;
        // Names holding ImGui's id marks, shown whole.
        FakeModFeature& crt = add_feature("fen.visuals", "crt", "CRT ## look", true);
        copy(crt.info.package_name, "Brighter Fen");
        copy(crt.info.group, "Retro ## 1990s");
        copy(crt.info.source_label, "Notes ## wiki");
        copy(crt.info.source_url, "https://example.org/crt");
        add_option(crt, "curve", 0, "true");
        copy(crt.options.back().label, "Curved ## glass");
        // The marks are in the labels alone. The value "slot" matches the plain value of the first
        // choice.
        add_option(crt, "mask", 1, "slot",
                   {{"slot", "Slot ## mask"}, {"grille", "Aperture ### grille"}});
        copy(crt.options.back().label, "Mask");

        // The key names a package that is not in packages, as a package that failed to load would
        // not be listed.
        ModDiagnosticInfo broken{};
        broken.severity = 2;
        copy(broken.message, "manifest.toml: line 4: expected a quoted string");
        copy(broken.key, "mods/packages/fen.broken/1.0.0");
        load_errors.push_back(broken);
    }
    // Adds a resource that starts with no path, no status and valid at zero. The reference lasts
    // until the next resource is added to the same feature.
    ModResourceInfo& add_resource(FakeModFeature& feature, const char* id, const char* label,
                                  bool required) {
        ModResourceInfo r{};
        copy(r.id, id);
        copy(r.label, label);
        r.required = required ? 1 : 0;
        feature.resources.push_back(r);
        return feature.resources.back();
    }

  private:
    ModProvider table_{};
    // Error text by slot name. A slot is failing simply by having an entry, so an empty text still
    // makes it fail.
    std::map<std::string, std::string> failing_;
    bool slow_ = false;
    // Guards committing_ and gate_open_, the two flags the test thread and the committing thread
    // pass to each other.
    std::mutex gate_lock_;
    std::condition_variable gate_changed_;
    bool committing_ = false, gate_open_ = false;

    void arrive() {
        // Tells wait_until_committing that the commit has started. The flag stays set, so a later
        // wait on the same provider returns at once.
        std::lock_guard<std::mutex> hold(gate_lock_);
        committing_ = true;
        gate_changed_.notify_all();
    }
    // Waits up to a millisecond for the gate; true once it is open.
    bool gate_opened(bool wait_long) {
        // With wait_long there is no time limit and the result is true. Otherwise the wait ends
        // after a millisecond at most, which sets the pace of the progress reports, or as soon as
        // the gate opens.
        std::unique_lock<std::mutex> hold(gate_lock_);
        if (wait_long)
            gate_changed_.wait(hold, [&] { return gate_open_; });
        else
            gate_changed_.wait_for(hold, std::chrono::milliseconds(1), [&] { return gate_open_; });
        return gate_open_;
    }

    // A template because each slot has its own function pointer type.
    template <typename F> static void null_if(const std::string& slot, const char* name, F& field) {
        if (slot == name) field = nullptr;
    }
    static FakeModProvider& self(void* ctx) { return *static_cast<FakeModProvider*>(ctx); }
    // Records the call; false (with the error set) when the slot is made to fail.
    bool called(const char* slot, std::initializer_list<const char*> args = {}) {
        // Recorded before the failure check, so a call that is made to fail still shows up in
        // calls. Arguments are joined by single spaces without quoting: provider_install with
        // "a.snesmod" gives "provider_install a.snesmod", and a null argument shows as "(null)".
        // The index arguments of the getters are not recorded.
        std::string entry = slot;
        for (const char* a : args)
            entry += std::string(" ") + (a ? a : "(null)");
        calls.push_back(entry);
        const auto it = failing_.find(slot);
        if (it == failing_.end()) return true;
        error = it->second;
        return false;
    }

    // The list's entry into *out: 1, or 0 past either end.
    template <typename T> static int nth(const std::vector<T>& list, int index, T* out) {
        // *out is left untouched when the index is out of range. For a list of two, indexes 0 and
        // 1 answer 1, while -1 and 2 answer 0.
        if (index < 0 || index >= static_cast<int>(list.size())) return 0;
        *out = list[static_cast<size_t>(index)];
        return 1;
    }

    static int package_count(void* ctx) {
        return self(ctx).called("provider_package_count")
                   ? static_cast<int>(self(ctx).packages.size())
                   : 0;
    }
    static int package_get(void* ctx, int index, ModPackageInfo* out) {
        FakeModProvider& f = self(ctx);
        return f.called("provider_package_get") ? nth(f.packages, index, out) : 0;
    }
    static int install(void* ctx, const char* path) {
        FakeModProvider& f = self(ctx);
        if (!f.called("provider_install", {path})) return 0;
        // Without a hook an install succeeds and changes nothing, so a test that expects a new
        // package adds it here. The hook has no say in the result, which is 1 either way, and it
        // is skipped when the slot is made to fail.
        if (f.on_install) f.on_install(f, path ? path : "");
        return 1;
    }
    static int remove(void* ctx, const char* package, const char* version) {
        FakeModProvider& f = self(ctx);
        if (!f.called("provider_remove", {package, version})) return 0;
        // Checked before anything is erased, so a refusal leaves all records as they were. One
        // enabled feature is enough to refuse, even when just one of several versions was to go.
        for (const FakeModFeature& feature : f.features) {
            if (std::strcmp(feature.info.package_id, package) == 0 && feature.info.enabled) {
                f.error = "Disable this package's features before removing it.";
                return 0;
            }
        }
        // One of several versions goes alone; the package stays on another.
        const auto it = f.versions.find(package ? package : "");
        // Needs at least two listed versions. With one left, or no list at all, the removal takes
        // the whole package and its features, whatever version was named.
        if (it != f.versions.end() && it->second.size() > 1) {
            std::erase_if(it->second, [&](const ModVersionInfo& v) {
                return std::strcmp(v.version, version) == 0;
            });
            // If the package was on the removed version it moves to the first one left: taking
            // 1.2.0 from 1.2.0, 1.1.0, 1.0.0 puts it on 1.1.0. Taking 1.0.0 leaves it on 1.2.0.
            if (ModPackageInfo* p = f.package_of(package);
                p && std::strcmp(p->version, version) == 0)
                copy(p->version, it->second.front().version);
            return 1;
        }
        // The features go along with their package, so no feature is left naming a package that is
        // gone.
        std::erase_if(f.features, [&](const FakeModFeature& x) {
            return std::strcmp(x.info.package_id, package) == 0;
        });
        std::erase_if(f.packages,
                      [&](const ModPackageInfo& x) { return std::strcmp(x.id, package) == 0; });
        return 1;
    }
    static int commit(void* ctx, const char* rom) {
        FakeModProvider& f = self(ctx);
        if (!f.called("provider_commit", {rom})) return 0;
        if (f.slow_) {
            // Announce first, then wait: the other way round, a test in wait_until_committing
            // would not hear of the commit until it had opened the gate itself.
            f.arrive();
            f.gate_opened(true);
        }
        return 1;
    }
    static int commit_progress(void* ctx, const char* rom, ModProgressCallback progress,
                               void* user) {
        FakeModProvider& f = self(ctx);
        if (!f.called("provider_commit_progress", {rom})) return 0;
        // A first report goes out before the commit is announced, so the callback has run at least
        // once by the time wait_until_committing returns. A zero from the callback means stop.
        bool going = progress(user, 0.5, "Working") != 0;
        // Done even if the first report already asked to stop, so a waiting test is released in
        // that case too.
        f.arrive();
        // Each pass waits up to a millisecond and then reports again, so a request to stop is
        // noticed soon while the gate is shut. Once the gate opens the loop ends without another
        // half-way report.
        while (going && !f.gate_opened(false))
            going = progress(user, 0.5, "Working") != 0;
        // The last report can still stop the commit: a zero here also ends in "Stopped." and the
        // answer 0.
        if (going) going = progress(user, 1.0, "Done") != 0;
        if (!going) f.error = "Stopped.";
        return going ? 1 : 0;
    }
    static int prepare_commit(void* ctx, const char* rom) {
        FakeModProvider& f = self(ctx);
        // A slot made to fail answers 2 here, not 0, because 0 already means that a commit is
        // needed.
        return f.called("provider_prepare_commit", {rom}) ? f.prepare_answer : 2;
    }
    static void* job_handle(void* ctx) {
        FakeModProvider& f = self(ctx);
        // Recorded directly instead of through called(), so fail() has no effect on this slot. The
        // same holds for provider_error.
        f.calls.push_back("provider_job_handle");
        return f.prepare_token;
    }
    static const char* error_text(void* ctx) {
        self(ctx).calls.push_back("provider_error");
        // The pointer goes into error itself and holds until that string is next changed, so a
        // caller that wants to keep the text copies it.
        return self(ctx).error.c_str();
    }
    static int feature_count(void* ctx) {
        return self(ctx).called("provider_feature_count")
                   ? static_cast<int>(self(ctx).features.size())
                   : 0;
    }
    static int feature_get(void* ctx, int index, ModFeatureInfo* out) {
        FakeModProvider& f = self(ctx);
        // Has its own range check because nth copies a whole list entry, and here just the info
        // part of the record goes out.
        if (!f.called("provider_feature_get") || index < 0 ||
            index >= static_cast<int>(f.features.size()))
            return 0;
        *out = f.features[static_cast<size_t>(index)].info;
        return 1;
    }
    static int option_get(void* ctx, const char* package, const char* feature, int index,
                          ModOptionInfo* out) {
        FakeModProvider& f = self(ctx);
        FakeModFeature* x = f.find(package, feature);
        // called() stands first so that the call is recorded even for a feature that does not
        // exist. Such a call answers 0 and leaves the error text as it was. The other feature
        // slots follow the same order.
        return f.called("provider_feature_option_get", {package, feature}) && x
                   ? nth(x->options, index, out)
                   : 0;
    }
    static int choice_get(void* ctx, const char* package, const char* feature, const char* option,
                          int index, ModChoiceInfo* out) {
        FakeModProvider& f = self(ctx);
        FakeModFeature* x = f.find(package, feature);
        if (!f.called("provider_feature_choice_get", {package, feature, option}) || !x) return 0;
        for (size_t i = 0; i < x->options.size(); ++i) {
            // The option's position picks its choice list. An option without choices has an empty
            // list there, so any index answers 0.
            if (std::strcmp(x->options[i].id, option) == 0) return nth(x->choices[i], index, out);
        }
        return 0;
    }
    static int feature_enable(void* ctx, const char* package, const char* feature, int on) {
        FakeModProvider& f = self(ctx);
        FakeModFeature* x = f.find(package, feature);
        if (!f.called("provider_feature_enable", {package, feature, on ? "1" : "0"}) || !x)
            return 0;
        // Changes the flag alone; the status text stays as add_feature or the test set it.
        x->info.enabled = on ? 1 : 0;
        return 1;
    }
    static int set_option(void* ctx, const char* package, const char* feature, const char* option,
                          const char* value) {
        FakeModProvider& f = self(ctx);
        FakeModFeature* x = f.find(package, feature);
        if (!f.called("provider_feature_set_option", {package, feature, option, value}) || !x)
            return 0;
        // The value is stored as given, without a check against the range or the choices. An
        // option id that matches nothing changes nothing, and the answer is still 1.
        for (ModOptionInfo& o : x->options)
            if (std::strcmp(o.id, option) == 0) copy(o.value, value);
        return 1;
    }
    static int diagnostic_count(void* ctx, const char* package, const char* feature) {
        FakeModProvider& f = self(ctx);
        FakeModFeature* x = f.find(package, feature);
        return f.called("provider_diagnostic_count", {package, feature}) && x
                   ? static_cast<int>(x->diagnostics.size())
                   : 0;
    }
    static int diagnostic_get(void* ctx, const char* package, const char* feature, int index,
                              ModDiagnosticInfo* out) {
        FakeModProvider& f = self(ctx);
        FakeModFeature* x = f.find(package, feature);
        return f.called("provider_diagnostic_get", {package, feature}) && x
                   ? nth(x->diagnostics, index, out)
                   : 0;
    }
    static int resource_count(void* ctx, const char* package, const char* feature) {
        FakeModProvider& f = self(ctx);
        FakeModFeature* x = f.find(package, feature);
        return f.called("provider_feature_resource_count", {package, feature}) && x
                   ? static_cast<int>(x->resources.size())
                   : 0;
    }
    static int resource_get(void* ctx, const char* package, const char* feature, int index,
                            ModResourceInfo* out) {
        FakeModProvider& f = self(ctx);
        FakeModFeature* x = f.find(package, feature);
        return f.called("provider_feature_resource_get", {package, feature}) && x
                   ? nth(x->resources, index, out)
                   : 0;
    }
    static int resource_set_path(void* ctx, const char* package, const char* feature,
                                 const char* resource, const char* path) {
        FakeModProvider& f = self(ctx);
        FakeModFeature* x = f.find(package, feature);
        if (!f.called("provider_feature_resource_set_path", {package, feature, resource, path}) ||
            !x)
            return 0;
        for (ModResourceInfo& r : x->resources) {
            if (std::strcmp(r.id, resource) != 0) continue;
            copy(r.path, path);
            // Any path with text in it counts as valid, with no look at the disk; a null or empty
            // one clears the mark. The status text is left alone.
            r.valid = path && path[0] ? 1 : 0;
        }
        return 1;
    }
    // Finds a package by id, or null. A null id finds nothing, which lets callers test the result
    // before they use the id as a map key.
    ModPackageInfo* package_of(const char* id) {
        for (ModPackageInfo& p : packages)
            if (id && std::strcmp(p.id, id) == 0) return &p;
        return nullptr;
    }
    static int version_count(void* ctx, const char* package) {
        FakeModProvider& f = self(ctx);
        if (!f.called("provider_version_count", {package}) || !f.package_of(package)) return 0;
        const auto it = f.versions.find(package);
        // A package without a list counts as having one version, which version_get then makes up
        // at index 0. The two have to agree on this.
        return it == f.versions.end() ? 1 : static_cast<int>(it->second.size());
    }
    static int version_get(void* ctx, const char* package, int index, ModVersionInfo* out) {
        FakeModProvider& f = self(ctx);
        const ModPackageInfo* p = f.package_of(package);
        if (!f.called("provider_version_get", {package}) || !p) return 0;
        const auto it = f.versions.find(package);
        if (it != f.versions.end()) return nth(it->second, index, out);
        if (index != 0) return 0;
        // Builds the single entry from the package record: its own version, marked as selected,
        // with the package's removable flag.
        copy(out->version, p->version);
        out->selected = 1;
        out->removable = p->removable;
        return 1;
    }
    static int select(void* ctx, const char* package, const char* version) {
        FakeModProvider& f = self(ctx);
        ModPackageInfo* p = f.package_of(package);
        if (!f.called("provider_select", {package, version}) || !p) return 0;
        const auto it = f.versions.find(package);
        // Without a list, the package's own version is the one that can be selected.
        bool known = it == f.versions.end() && std::strcmp(p->version, version) == 0;
        if (it != f.versions.end())
            for (ModVersionInfo& v : it->second) {
                // Every entry is rewritten, so the earlier mark goes as the new one is set: with
                // 1.2.0 marked, selecting 1.1.0 from 1.2.0, 1.1.0 leaves 0 and 1.
                v.selected = std::strcmp(v.version, version) == 0;
                known = known || v.selected;
            }
        if (!known) {
            f.error = "Unknown package version.";
            return 0;
        }
        // The package and its features both carry the version, so both are moved to the selected
        // one.
        copy(p->version, version);
        for (FakeModFeature& x : f.features)
            if (std::strcmp(x.info.package_id, package) == 0) copy(x.info.version, version);
        return 1;
    }
    static int package_enable(void* ctx, const char* package, int on) {
        FakeModProvider& f = self(ctx);
        ModPackageInfo* p = f.package_of(package);
        if (!f.called("provider_enable", {package, on ? "1" : "0"}) || !p) return 0;
        // Switches the package's own flag; the enabled flags of its features are not touched.
        p->enabled = on ? 1 : 0;
        return 1;
    }
    static int package_option_get(void* ctx, const char* package, int index, ModOptionInfo* out) {
        FakeModProvider& f = self(ctx);
        if (!f.called("provider_option_get", {package})) return 0;
        // Looks in the option map and not in packages, so a package without options and an unknown
        // id both answer 0.
        const auto it = f.package_options.find(package ? package : "");
        return it == f.package_options.end() ? 0 : nth(it->second, index, out);
    }
    static int package_choice_get(void* ctx, const char* package, const char* option, int index,
                                  ModChoiceInfo* out) {
        FakeModProvider& f = self(ctx);
        if (!f.called("provider_choice_get", {package, option})) return 0;
        const auto it = f.package_options.find(package ? package : "");
        if (it == f.package_options.end()) return 0;
        // add_package_option fills both maps together, so position i is valid in the choice map as
        // well.
        for (size_t i = 0; i < it->second.size(); ++i)
            if (std::strcmp(it->second[i].id, option) == 0)
                return nth(f.package_choices[package][i], index, out);
        return 0;
    }
    static int package_set_option(void* ctx, const char* package, const char* option,
                                  const char* value) {
        FakeModProvider& f = self(ctx);
        if (!f.called("provider_set_option", {package, option, value})) return 0;
        const auto it = f.package_options.find(package ? package : "");
        // A package without options answers 0. Once it has a list, an option id that matches
        // nothing still answers 1 and changes nothing, as in set_option.
        if (it == f.package_options.end()) return 0;
        for (ModOptionInfo& o : it->second)
            if (std::strcmp(o.id, option) == 0) copy(o.value, value);
        return 1;
    }
    static int load_error_count(void* ctx) {
        FakeModProvider& f = self(ctx);
        return f.called("provider_load_error_count") ? static_cast<int>(f.load_errors.size()) : 0;
    }
    static int load_error_get(void* ctx, int index, ModDiagnosticInfo* out) {
        FakeModProvider& f = self(ctx);
        return f.called("provider_load_error_get") ? nth(f.load_errors, index, out) : 0;
    }
    static int set_quick_mod(void* ctx, const char* package, const char* feature, int on) {
        FakeModProvider& f = self(ctx);
        FakeModFeature* x = f.find(package, feature);
        if (!f.called("provider_set_quick_mod", {package, feature, on ? "1" : "0"}) || !x) return 0;
        // Marks the feature in its own record, so the next feature_get shows the change.
        x->info.quick_mod = on ? 1 : 0;
        return 1;
    }
};
