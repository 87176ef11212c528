#pragma once
// The accent fold table the readers apply to lower-case text: á à â ã ä,
// é è ê ë, í ì î ï, ó ò ô õ ö, ú ù û ü, ç and ñ made plain. White space and
// every other character are kept as they are (a no-break space stays one).
#include <string>
#include <string_view>

namespace kestrova::linkedin {

std::string foldAccents(std::string_view lowered);

}  // namespace kestrova::linkedin
