#include "launcher/lumo_settings_ops.h"

#include "launcher/lumo_model.h"
#include "services/text.h"

bool lumo_internal_res_available(const LumoModel* model) {
    if (!model || !model->host.has_supersampling) return false;
    const LumoHostDesc& h = model->host;
    return h.internal_res_names && h.internal_res_values && h.internal_res_count >= 1;
}

int lumo_internal_res_index(const LumoModel* model) {
    if (!lumo_internal_res_available(model)) return -1;
    for (int i = 0; i < model->host.internal_res_count; ++i) {
        if (model->host.internal_res_values[i] == model->settings.internal_res) return i;
    }
    return -1;
}

void lumo_renderer_sync_id(LumoModel* model) {
    if (!model) return;
    const LumoHostDesc& h = model->host;
    const int index = model->settings.renderer_index;
    const char* id = "";
    if (h.renderer_ids && index >= 0 && index < h.renderer_count && h.renderer_ids[index])
        id = h.renderer_ids[index];
    text_copy_utf8(model->settings.renderer_id, sizeof model->settings.renderer_id, id);
}
