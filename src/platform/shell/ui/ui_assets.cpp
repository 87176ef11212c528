#include "platform/shell/ui/ui_assets.h"

extern "C" GResource* kestrova_ui_get_resource(void);

namespace kestrova::shell {

const AssetSource& EmbeddedUI() {
  // Referencing the generated resource keeps its object file in the link.
  static const auto* ui = new ResourceAssets(kestrova_ui_get_resource(), "/com/zentavori/desktop/ui");
  return *ui;
}

}  // namespace kestrova::shell
