#include "platform/cdp/page.h"

#include "base/format.h"
#include "base/hash.h"

namespace kestrova::cdp {
namespace {

// The page's own words for a thrown exception or rejected promise.
base::Error ScriptError(const json::Value& details) {
  std::string text;
  const json::Value& ex = Member(details, "exception");
  const json::Value& desc = Member(ex, "description");
  if (desc.is_string()) {
    text = desc.get<std::string>();
  } else if (Member(ex, "value").is_string()) {
    text = Member(ex, "value").get<std::string>();
  } else if (Member(details, "text").is_string()) {
    text = Member(details, "text").get<std::string>();
  }
  // Stack lines after the first carry no more meaning for a caller.
  if (auto nl = text.find('\n'); nl != std::string::npos) text.resize(nl);
  return base::Error::WithWrapped(base::Sprintf("cdp: script failed: %s", text), {ErrScript});
}

json::Value EvalParams(const EvalOptions& o) {
  json::Value p = {{"awaitPromise", o.AwaitPromise}, {"returnByValue", o.ReturnByValue}};
  if (o.UserGesture) p["userGesture"] = true;
  if (!o.ObjectGroup.empty()) p["objectGroup"] = o.ObjectGroup;
  return p;
}

base::Result<RemoteObject> RemoteResult(const json::Value& r) {
  const json::Value& details = Member(r, "exceptionDetails");
  if (details.is_object()) return base::Fail(ScriptError(details));
  return Decode<RemoteObject>(Member(r, "result"));
}

json::Value CallArgument(const json::Value& arg) {
  if (arg.is_object() && arg.size() == 1 && arg.contains("objectId")) return arg;
  return {{"value", arg}};
}

}  // namespace

base::Status Page::Enable(const base::Context& ctx) const {
  TRY(Call(ctx, "Page.enable"));
  return base::Ok();
}

base::Result<std::string> Page::MainFrameID(const base::Context& ctx) const {
  TRY_ASSIGN(json::Value r, Call(ctx, "Page.getFrameTree"));
  return GetString(Member(Member(r, "frameTree"), "frame"), "id");
}

base::Status Page::Navigate(const base::Context& ctx, const std::string& url) const {
  TRY(Enable(ctx));
  TRY(Call(ctx, "Page.setLifecycleEventsEnabled", {{"enabled", true}}));
  auto sub = Subscribe({"Page.lifecycleEvent"});
  TRY_ASSIGN(json::Value r, Call(ctx, "Page.navigate", {{"url", url}}));
  const json::Value& error_text = Member(r, "errorText");
  if (error_text.is_string() && !error_text.get<std::string>().empty()) {
    return base::Fail(base::Error::WithWrapped(
        base::Sprintf("cdp: navigation failed: %s", error_text.get<std::string>()), {ErrNavigation}));
  }
  const json::Value& loader = Member(r, "loaderId");
  if (!loader.is_string() || loader.get<std::string>().empty()) return base::Ok();  // same document
  TRY_ASSIGN(std::string frame, GetString(r, "frameId"));
  while (true) {
    TRY_ASSIGN(Event e, sub->Next(ctx));
    if (Member(e.Params, "name") == "load" && Member(e.Params, "frameId") == frame &&
        Member(e.Params, "loaderId") == loader) {
      return base::Ok();
    }
  }
}

base::Status Page::Reload(const base::Context& ctx) const {
  TRY(Enable(ctx));
  auto sub = Subscribe({"Page.loadEventFired"});
  TRY(Call(ctx, "Page.reload"));
  TRY(sub->Next(ctx));
  return base::Ok();
}

base::Status Page::SetDocumentContent(const base::Context& ctx, const std::string& html) const {
  TRY_ASSIGN(std::string frame, MainFrameID(ctx));
  TRY(Call(ctx, "Page.setDocumentContent", {{"frameId", frame}, {"html", html}}));
  return base::Ok();
}

base::Status Page::BringToFront(const base::Context& ctx) const {
  TRY(Call(ctx, "Page.bringToFront"));
  return base::Ok();
}

base::Result<json::Value> Page::Evaluate(const base::Context& ctx, const std::string& expression,
                                         const EvalOptions& opts) const {
  EvalOptions o = opts;
  o.ReturnByValue = true;
  TRY_ASSIGN(RemoteObject obj, EvaluateObject(ctx, expression, o));
  return obj.Value;
}

base::Result<RemoteObject> Page::EvaluateObject(const base::Context& ctx, const std::string& expression,
                                                EvalOptions opts) const {
  json::Value p = EvalParams(opts);
  p["expression"] = expression;
  TRY_ASSIGN(json::Value r, Call(ctx, "Runtime.evaluate", std::move(p)));
  return RemoteResult(r);
}

base::Result<json::Value> Page::CallFunction(const base::Context& ctx, const std::string& declaration,
                                             const std::vector<json::Value>& args,
                                             const EvalOptions& opts) const {
  // `this` is the global object, reached through a handle of its own: the
  // declaration and its arguments stay apart.
  EvalOptions handle_opts;
  handle_opts.ReturnByValue = false;
  handle_opts.AwaitPromise = false;
  TRY_ASSIGN(RemoteObject global, EvaluateObject(ctx, "globalThis", handle_opts));
  EvalOptions o = opts;
  o.ReturnByValue = true;
  base::Result<RemoteObject> r = CallFunctionOn(ctx, global.ObjectID, declaration, args, o);
  (void)Send("Runtime.releaseObject", {{"objectId", global.ObjectID}});
  if (!r) return base::Fail(r.error());
  return r->Value;
}

base::Result<RemoteObject> Page::CallFunctionOn(const base::Context& ctx, const std::string& object_id,
                                                const std::string& declaration,
                                                const std::vector<json::Value>& args,
                                                const EvalOptions& opts) const {
  json::Value p = EvalParams(opts);
  p["functionDeclaration"] = declaration;
  p["objectId"] = object_id;
  json::Value list = json::Value::array();
  for (const auto& a : args) list.push_back(CallArgument(a));
  p["arguments"] = std::move(list);
  TRY_ASSIGN(json::Value r, Call(ctx, "Runtime.callFunctionOn", std::move(p)));
  return RemoteResult(r);
}

base::Status Page::ReleaseObject(const base::Context& ctx, const std::string& object_id) const {
  TRY(Call(ctx, "Runtime.releaseObject", {{"objectId", object_id}}));
  return base::Ok();
}

base::Status Page::ReleaseObjectGroup(const base::Context& ctx, const std::string& group) const {
  TRY(Call(ctx, "Runtime.releaseObjectGroup", {{"objectGroup", group}}));
  return base::Ok();
}

base::Result<std::string> Page::AddScriptOnNewDocument(const base::Context& ctx,
                                                       const std::string& source) const {
  TRY_ASSIGN(json::Value r, Call(ctx, "Page.addScriptToEvaluateOnNewDocument", {{"source", source}}));
  return GetString(r, "identifier");
}

base::Status Page::RemoveScriptOnNewDocument(const base::Context& ctx, const std::string& id) const {
  TRY(Call(ctx, "Page.removeScriptToEvaluateOnNewDocument", {{"identifier", id}}));
  return base::Ok();
}

base::Status Page::AddBinding(const base::Context& ctx, const std::string& name) const {
  TRY(Call(ctx, "Runtime.addBinding", {{"name", name}}));
  return base::Ok();
}

base::Status Page::SetDeviceMetrics(const base::Context& ctx, const DeviceMetrics& m) const {
  json::Value p = {{"width", m.Width},
                   {"height", m.Height},
                   {"deviceScaleFactor", m.DeviceScaleFactor},
                   {"mobile", m.Mobile}};
  if (m.ScreenWidth > 0) p["screenWidth"] = m.ScreenWidth;
  if (m.ScreenHeight > 0) p["screenHeight"] = m.ScreenHeight;
  TRY(Call(ctx, "Emulation.setDeviceMetricsOverride", std::move(p)));
  return base::Ok();
}

base::Status Page::ClearDeviceMetrics(const base::Context& ctx) const {
  TRY(Call(ctx, "Emulation.clearDeviceMetricsOverride"));
  return base::Ok();
}

base::Status Page::SetFocusEmulation(const base::Context& ctx, bool enabled) const {
  TRY(Call(ctx, "Emulation.setFocusEmulationEnabled", {{"enabled", enabled}}));
  return base::Ok();
}

base::Status Page::SetUserAgent(const base::Context& ctx, const std::string& ua,
                                const json::Value& metadata) const {
  json::Value p = {{"userAgent", ua}};
  if (!metadata.is_null()) p["userAgentMetadata"] = metadata;
  TRY(Call(ctx, "Network.setUserAgentOverride", std::move(p)));
  return base::Ok();
}

base::Result<std::string> Page::Screenshot(const base::Context& ctx, const ScreenshotOptions& o) const {
  json::Value p = {{"format", o.Format}, {"fromSurface", o.FromSurface}};
  if (o.Quality > 0) p["quality"] = o.Quality;
  if (o.CaptureBeyondViewport) p["captureBeyondViewport"] = true;
  TRY_ASSIGN(json::Value r, Call(ctx, "Page.captureScreenshot", std::move(p)));
  TRY_ASSIGN(std::string data, GetString(r, "data"));
  return base::Base64Decode(data);
}

base::Status Page::StartScreencast(const base::Context& ctx, const ScreencastOptions& o) const {
  json::Value p = {{"format", o.Format}};
  if (o.Quality > 0) p["quality"] = o.Quality;
  if (o.MaxWidth > 0) p["maxWidth"] = o.MaxWidth;
  if (o.MaxHeight > 0) p["maxHeight"] = o.MaxHeight;
  if (o.EveryNthFrame > 0) p["everyNthFrame"] = o.EveryNthFrame;
  TRY(Call(ctx, "Page.startScreencast", std::move(p)));
  return base::Ok();
}

base::Status Page::StopScreencast(const base::Context& ctx) const {
  TRY(Call(ctx, "Page.stopScreencast"));
  return base::Ok();
}

base::Status Page::AckScreencastFrame(const base::Context& ctx, int64_t frame_session) const {
  TRY(Call(ctx, "Page.screencastFrameAck", {{"sessionId", frame_session}}));
  return base::Ok();
}

base::Result<ScreencastFrame> DecodeScreencastFrame(const Event& e) {
  ScreencastFrame f;
  TRY_ASSIGN(std::string data, GetString(e.Params, "data"));
  TRY_ASSIGN(f.Data, base::Base64Decode(data));
  TRY_ASSIGN(f.SessionID, GetInt(e.Params, "sessionId"));
  TRY_ASSIGN(f.Metadata, Decode<ScreencastMetadata>(Member(e.Params, "metadata")));
  return f;
}

base::Status Page::SetInterceptFileChooser(const base::Context& ctx, bool enabled) const {
  TRY(Call(ctx, "Page.setInterceptFileChooserDialog", {{"enabled", enabled}}));
  return base::Ok();
}

base::Status Page::HandleDialog(const base::Context& ctx, bool accept, const std::string& prompt) const {
  json::Value p = {{"accept", accept}};
  if (!prompt.empty()) p["promptText"] = prompt;
  TRY(Call(ctx, "Page.handleJavaScriptDialog", std::move(p)));
  return base::Ok();
}

base::Result<std::string> Page::PrintToPDF(const base::Context& ctx, const PDFOptions& o) const {
  json::Value p = {{"paperWidth", o.PaperWidth},
                   {"paperHeight", o.PaperHeight},
                   {"marginTop", o.MarginTop},
                   {"marginBottom", o.MarginBottom},
                   {"marginLeft", o.MarginLeft},
                   {"marginRight", o.MarginRight},
                   {"printBackground", o.PrintBackground},
                   {"preferCSSPageSize", o.PreferCSSPageSize},
                   {"generateTaggedPDF", o.GenerateTaggedPDF},
                   {"landscape", o.Landscape},
                   {"scale", o.Scale},
                   {"transferMode", "ReturnAsStream"}};
  TRY_ASSIGN(json::Value r, Call(ctx, "Page.printToPDF", std::move(p)));
  return GetString(r, "stream");
}

base::Result<std::string> ReadStream(const base::Context& ctx, const Session& s, const std::string& handle) {
  std::string out;
  while (true) {
    TRY_ASSIGN(json::Value r, s.Call(ctx, "IO.read", {{"handle", handle}, {"size", 1 << 20}}));
    TRY_ASSIGN(std::string data, GetString(r, "data"));
    if (Member(r, "base64Encoded") == true) {
      TRY_ASSIGN(std::string bytes, base::Base64Decode(data));
      out += bytes;
    } else {
      out += data;
    }
    if (Member(r, "eof") == true) return out;
    if (data.empty()) {
      return base::Fail(base::Error::New("cdp: IO.read gave no data before the end of the stream"));
    }
  }
}

base::Status CloseStream(const base::Context& ctx, const Session& s, const std::string& handle) {
  TRY(s.Call(ctx, "IO.close", {{"handle", handle}}));
  return base::Ok();
}

}  // namespace kestrova::cdp
