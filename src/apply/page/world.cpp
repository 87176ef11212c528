#include "apply/page/world.h"

#include "base/format.h"

namespace kestrova::apply {

base::Result<int64_t> worldContext(const base::Context& ctx, const cdp::Page& page, const std::string& name) {
  TRY_ASSIGN(std::string frame, page.MainFrameID(ctx));
  TRY_ASSIGN(base::json::Value r,
             page.Call(ctx, "Page.createIsolatedWorld", {{"frameId", frame}, {"worldName", name}}));
  const base::json::Value* id = r.is_object() && r.contains("executionContextId") ? &r["executionContextId"] : nullptr;
  if (id == nullptr || !id->is_number_integer()) {
    return base::Fail(base::Error::New("apply: the tab gave no world of the program's own"));
  }
  return id->get<int64_t>();
}

base::Result<base::json::Value> callInWorld(const base::Context& ctx, const cdp::Page& page,
                                            const std::string& name, const std::string& declaration,
                                            const std::vector<base::json::Value>& args) {
  TRY_ASSIGN(int64_t id, worldContext(ctx, page, name));
  base::json::Value list = base::json::Value::array();
  for (const base::json::Value& a : args) list.push_back({{"value", a}});
  TRY_ASSIGN(base::json::Value r, page.Call(ctx, "Runtime.callFunctionOn",
                                            {{"functionDeclaration", declaration},
                                             {"executionContextId", id},
                                             {"arguments", std::move(list)},
                                             {"returnByValue", true},
                                             {"awaitPromise", true}}));
  if (r.is_object() && r.contains("exceptionDetails")) {
    const base::json::Value& d = r["exceptionDetails"];
    std::string text = d.is_object() && d.contains("text") && d["text"].is_string() ? d["text"].get<std::string>() : "";
    return base::Fail(base::Errorf("%w: %s", cdp::ErrScript, text));
  }
  if (!r.is_object() || !r.contains("result") || !r["result"].is_object()) return base::json::Value();
  const base::json::Value& res = r["result"];
  return res.contains("value") ? res["value"] : base::json::Value();
}

}  // namespace kestrova::apply
