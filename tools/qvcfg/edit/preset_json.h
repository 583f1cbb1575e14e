// A preset as JSON, the form show --json prints and set --from-json takes:
//
//   {
//     "file": "partial.cfg",
//     "settings": {
//       "profile_id": {"value": 77, "set": true},
//       "frame_rate": {"value": 29.970029970029973, "set": true},
//       "max_frame_size": {"value": [1000, 2000, 0, 0], "set": true, "elements_set": 2},
//       "bit_rate_scale": {"value": 0, "set": false},
//       ...
//     }
//   }
//
// Every key of the table, in table order. "value" is what the module loads
// into a zeroed record; "set" whether the file sets the key (when false the
// host's value applies); a list key also carries "elements_set", how many of
// its leading elements the file sets. Number forms: see json_text.h.
#pragma once

#include "qvcfg/edit/preset_edit.h"
#include "qvcfg/edit/preset_state.h"

#include <string>
#include <vector>

std::string PresetJson(const std::string& file, const PresetState& state);

// The changes an object of that form asks for (argument: the JSON text, the
// name of a file that holds it, or "-" for standard input). A member whose value is null, or has "set": false
// or "elements_set": 0, removes the key; any other sets "value" (its first
// "elements_set" elements); a bare value is taken as "value". A "settings"
// member holds the members; without one, the object itself does.
bool ChangesFromJson(const std::string& argument, std::vector<PresetChange>* changes, std::string* error);
