#!/usr/bin/env bash
# The screens and the app draw the toolkit's text-showing widgets through the
# kit (components/toolkit_widgets.hpp), which hands their text to the glyph
# fallback; a direct call would draw a letter the fonts lack as "?" for the
# whole run. Lists the direct calls and fails when there is one.
# Usage: toolkit_text_check.sh [SOURCE_DIR]
set -euo pipefail
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$root"

calls='ImGui::(Begin|BeginCombo|Combo|Selectable|Button|SmallButton|Checkbox|RadioButton|TreeNode|TreeNodeEx|CollapsingHeader|MenuItem|BeginMenu|BeginTabItem|SetTooltip|Text|TextUnformatted|TextWrapped|TextColored|TextDisabled|LabelText|BulletText|InputText|InputTextWithHint|InputTextMultiline)\('
# Files that note their own text:
#   screen_widgets.cpp  the screens' own fields, combos and checkboxes
#   composer.cpp        the message field, when its text changes
#   tool_approval.cpp   its one field holds only what the user types, which
#                       the field being typed in hands over (note_typed_field)
exempt='^gui/screens/(screen_widgets|chat/composer|chat/tool_approval)\.cpp:'

mapfile -t found < <(grep -rnE "$calls" gui/screens gui/app --include='*.cpp' --include='*.hpp' |
  grep -vE "$exempt" |
  # A window named only by its "##" id shows no title.
  grep -vE 'ImGui::Begin\((kBackdropName|"##[^"]*")' || true)
if ((${#found[@]})); then
  printf '%s\n' "${found[@]}" >&2
  echo "toolkit_text_check: draw these through kit::im:: (components/toolkit_widgets.hpp)" >&2
  exit 1
fi
