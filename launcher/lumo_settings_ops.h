// The settings rows' operations: each sets, toggles or cycles one field of the model's
// settings within its valid values, or gives the row's label.  An absent model makes a
// setter do nothing, a check answer false and a label answer its default text; a row that
// needs a host capability does nothing without it.  Labels that format a number share one
// static buffer per label, valid until that label is asked again: UI thread only.
#pragma once

struct LumoModel;

bool lumo_internal_res_available(const LumoModel* model);
int lumo_internal_res_index(const LumoModel* model);
// renderer_id from renderer_index: empty without ids or outside the list.
void lumo_renderer_sync_id(LumoModel* model);
