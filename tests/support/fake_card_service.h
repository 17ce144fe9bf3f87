// A memory-card service of the test's own: card files held in memory by path, one draft per
// card with a revision counter that moves with every change, saves with 16 x 16 icons, every
// request recorded, and scripted failures per op.  One instance at a time (the table's
// functions find it through current()).
#pragma once

#include "launcher/lumo_saves.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// One save as the tests describe it; view() turns it into the launcher's own record.
struct FakeCardFileSave {
    std::string file_name, title, region = "SCUS", game_id, raw_title;
    uint32_t blocks = 1;
    uint32_t frames = 1;
    uint32_t colour = 0xFF3050E0; // every opaque icon pixel; the corners stay transparent
};

inline FakeCardFileSave fake_card_save(std::string file_name, std::string title,
                                       uint32_t blocks = 1, uint32_t frames = 1) {
    FakeCardFileSave save;
    // Drops the first two characters, so "BAGAME01" gives "GAME01"; a name of two or fewer is kept
    // whole. This and raw_title must be set before the moves below empty the arguments.
    save.game_id = file_name.size() > 2 ? file_name.substr(2) : file_name;
    save.raw_title = title;
    save.file_name = std::move(file_name);
    save.title = std::move(title);
    save.blocks = blocks;
    save.frames = frames;
    return save;
}

// A copy of one request for tests to inspect later. data is the pointer field kept as a number,
// because the requests pass a save's index in it.
struct FakeCardRequest {
    int32_t op, card, value, flag;
    uint64_t data, expected_revision;
    std::string path;
};

class FakeCardService {
  public:
    // Card files by path; a load of any other path fails.
    std::map<std::string, std::vector<FakeCardFileSave>> files;
    // A path without an entry counts as false; looking it up with [] adds that entry.
    std::map<std::string, bool> read_only_files, damaged_files;
    // Scripted failures: the message an op fails with (written whole, even when it fills the
    // buffer without a terminator).
    std::map<int32_t, std::string> fail;
    // Holds refused requests too, since handle() records before it checks anything.
    std::vector<FakeCardRequest> requests;
    std::string backup[2];
    std::string exported;
    // Makes open return null, and such an attempt is not counted in opens.
    bool open_fails = false;
    bool null_view[2] = {false, false};
    std::string view_error[2], view_note[2];
    int opens = 0, closes = 0;

    // The working copy of one card. Changes stay here until op 6 or 7 writes them to files, and
    // revision goes up when the saves change or are loaded again, not when they are written.
    struct Draft {
        std::string path;
        std::vector<FakeCardFileSave> saves;
        bool loaded = false, dirty = false;
        uint64_t revision = 0;
    } drafts[2];

    FakeCardService() {
        // The table takes plain function pointers, so its lambdas capture nothing and reach the
        // object through current(). A second instance would take the place of the first.
        current() = this;
        table_.kind = 1;
        table_.open = [] { return current()->open_fails ? nullptr : static_cast<void*>(current()->opened()); };
        table_.close = [](void*) { ++current()->closes; };
        table_.card_view = [](void*, int card) { return current()->view(card); };
        table_.request = [](void*, LumoCardRequest* request, char* error, size_t size) {
            return current()->handle(*request, error, size);
        };
        // The pointer stays good until that backup string is changed again, by op 8 or 9 or by the
        // test.
        table_.backup_folder = [](void*, int secondary) {
            return current()->backup[secondary ? 1 : 0].c_str();
        };
    }
    // After this the table's functions have no object to reach, so users of table() must be
    // finished before the service is destroyed.
    ~FakeCardService() { current() = nullptr; }
    FakeCardService(const FakeCardService&) = delete;
    FakeCardService& operator=(const FakeCardService&) = delete;

    LumoCardService* table() { return &table_; }
    // Changes a draft behind the launcher's back, as another edit of the service would.
    void bump(int card) { ++drafts[card].revision; }
    // The ops of every request, in order.
    std::vector<int32_t> ops() const {
        std::vector<int32_t> out;
        for (const FakeCardRequest& r : requests) out.push_back(r.op);
        return out;
    }

    static FakeCardService*& current() {
        // A static inside an inline function is one object for the whole program, even if several
        // sources include this header.
        static FakeCardService* instance = nullptr;
        return instance;
    }

  private:
    LumoCardService table_{};
    // One view and one list of saves per card, so the views of both cards can be used side by
    // side.
    LumoCardView views_[2]{};
    std::vector<LumoCardSave> view_saves_[2];

    FakeCardService* opened() {
        ++opens;
        return this;
    }

    // out.icon_frames must be set before the call, because the loop reads it to decide how many
    // frames to draw.
    static void save_frames(LumoCardSave& out, const FakeCardFileSave& save) {
        std::memset(out.icons, 0, sizeof out.icons);
        for (uint32_t f = 0; f < out.icon_frames && f < 3; ++f) // a bad count is handed on as it is
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x) {
                    const bool corner = (x == 0 || x == 15) && (y == 0 || y == 15);
                    // The xor changes the colour per frame and leaves the alpha alone: 0xFF3050E0
                    // becomes 0xFF1070C0 in frame 1 and 0xFF7010A0 in frame 2, so tests can tell
                    // the frames apart.
                    const uint32_t pixel = corner ? 0 : save.colour ^ (f * 0x00202020u);
                    std::memcpy(&out.icons[f][(y * 16 + x) * 4], &pixel, 4);
                }
    }

    // Rebuilds the card's view from its draft at each call. The view points into the draft's
    // strings and into view_saves_, so it holds until the draft changes or the same card is viewed
    // again.
    const LumoCardView* view(int card) {
        if (null_view[card]) return nullptr;
        const Draft& draft = drafts[card];
        std::vector<LumoCardSave>& saves = view_saves_[card];
        // Sized once before the loop, so the references and the pointer handed out below stay
        // valid.
        saves.assign(draft.saves.size(), LumoCardSave{});
        uint16_t used = 0;
        int next = 0;
        for (size_t i = 0; i < draft.saves.size(); ++i) {
            const FakeCardFileSave& from = draft.saves[i];
            LumoCardSave& out = saves[i];
            out.file_name = from.file_name.c_str();
            out.title = from.title.c_str();
            out.region = from.region.c_str();
            out.game_id = from.game_id.c_str();
            out.raw_title = from.raw_title.c_str();
            out.size = 8192ull * from.blocks;
            out.blocks = from.blocks;
            out.icon_frames = from.frames;
            save_frames(out, from);
            // Blocks are given out from bit 0 upwards in the order of the saves. Saves of 2 and 1
            // blocks set bits 0 to 2, so used is 0x0007 and 12 blocks are free. Blocks beyond the
            // fifteenth are left out, which keeps the free count from going below 0.
            for (uint32_t b = 0; b < from.blocks && next < 15; ++b) used |= uint16_t(1u << next++);
        }
        LumoCardView& v = views_[card];
        v = LumoCardView{};
        v.path = draft.path.c_str();
        v.status = view_error[card].c_str();
        v.notice = view_note[card].c_str();
        v.loaded = draft.loaded;
        // A damaged card is loaded yet neither valid nor editable; a read-only one stays editable
        // and just loses writable.
        v.valid = draft.loaded && !damaged_files[draft.path];
        v.editable = v.valid;
        v.writable = draft.loaded && !read_only_files[draft.path];
        v.unsaved = draft.dirty;
        v.free_blocks = 15 - next;
        v.block_used = used;
        v.revision = draft.revision;
        v.save_count = saves.size();
        v.saves = saves.data();
        return &v;
    }

    // Adds no terminator and leaves the rest of the buffer alone, so the caller has to clear it
    // first and must not read past size. With size 8, "No card loaded" arrives as its first 8
    // characters.
    static int refuse(char* error, size_t size, const std::string& message) {
        std::memcpy(error, message.data(), message.size() < size ? message.size() : size);
        return 0;
    }

    int handle(const LumoCardRequest& r, char* error, size_t size) {
        // Recorded first, so that a request failed by script or refused still shows up in
        // requests.
        requests.push_back({r.op, r.card, r.value, r.flag, reinterpret_cast<uintptr_t>(r.data),
                            r.expected_revision, r.path ? r.path : "(null)"});
        // A scripted failure comes before any change, so the draft keeps its saves and revision.
        if (auto it = fail.find(r.op); it != fail.end()) return refuse(error, size, it->second);
        // Must come before drafts is indexed with the card number.
        if (r.card < 0 || r.card > 1) return refuse(error, size, "bad card");
        Draft& draft = drafts[r.card];
        const uint64_t index = reinterpret_cast<uintptr_t>(r.data);
        const std::string path = r.path ? r.path : "";
        if (r.op >= 2 && r.op <= 7 && !draft.loaded) return refuse(error, size, "No card loaded");
        // These ops name a save by its index, which is good for one revision only: after an erase
        // the same index may mean another save. A stale revision or an index past the end is
        // refused alike.
        if ((r.op == 2 || r.op == 3 || r.op == 5) &&
            (r.expected_revision != draft.revision || index >= draft.saves.size()))
            return refuse(error, size, "Draft changed; pick the save again");
        switch (r.op) {
        case 0: {
            auto file = files.find(path);
            if (file == files.end()) return refuse(error, size, "Cannot read " + path);
            // Copies the saves, so editing the draft does not touch the file. The revision goes on
            // from the old one, even for another path, so an index picked on the previous card is
            // refused.
            draft = Draft{path, file->second, true, false, draft.revision + 1};
            return 1;
        }
        case 1:
            // Throws away unsaved edits by copying the file's saves again, and moves the revision
            // so that older picks no longer hold.
            draft.saves = files[draft.path];
            draft.dirty = false;
            ++draft.revision;
            return 1;
        case 2: {
            // The lowest bit of value picks the target, which may be the source card itself;
            // push_back copes with an element of its own vector. Just the target's revision moves,
            // so picks on a different source card still hold.
            Draft& target = drafts[r.value & 1];
            if (!target.loaded) return refuse(error, size, "No card loaded");
            target.saves.push_back(draft.saves[index]);
            target.dirty = true;
            ++target.revision;
            return 1;
        }
        case 3:
            draft.saves.erase(draft.saves.begin() + static_cast<long>(index));
            draft.dirty = true;
            ++draft.revision;
            return 1;
        case 4: {
            FakeCardFileSave save;
            save.file_name = "IMPORTED";
            // The path becomes the title, so a test can see which file was imported.
            save.title = path;
            draft.saves.push_back(save);
            draft.dirty = true;
            ++draft.revision;
            return 1;
        }
        // Notes the path and leaves the draft as it was.
        case 5: exported = path; return 1;
        case 6:
        case 7:
            // Op 7 switches the draft to the new path first and skips the read-only check, while
            // op 6 writes to the current path and is refused if that is read-only. The saves stay
            // the same, so the revision does too.
            if (r.op == 7) draft.path = path;
            else if (read_only_files[draft.path]) return refuse(error, size, "read-only");
            files[draft.path] = draft.saves;
            draft.dirty = false;
            return 1;
        case 8:
        // Op 8 sets folder 0 and op 9 folder 1; neither needs a loaded card.
        case 9: backup[r.op - 8] = path; return 1;
        default: return refuse(error, size, "unknown op");
        }
    }
};
