#pragma once
// A page (tab) session: navigation and load waits, scripts (evaluate, call
// functions with JSON arguments, scripts on every new document, bindings),
// emulation, screenshots and screencast, dialogs, file choosers, printing to
// PDF as a stream.
//
// Values always cross into the page as JSON arguments of a function call
// (Runtime.callFunctionOn), never spliced into script text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/errors.h"
#include "base/json.h"
#include "platform/cdp/browser.h"

namespace kestrova::cdp {

// A page script threw or its promise was rejected; the text is the page's.
inline const base::Error ErrScript = base::Error::New("cdp: script failed");
// A navigation failed (the browser's errorText is in the message).
inline const base::Error ErrNavigation = base::Error::New("cdp: navigation failed");

// Runtime.RemoteObject (the members used here).
struct RemoteObject {
  std::string Type;
  std::string Subtype;
  std::string ClassName;
  json::Value Value;
  std::string Description;
  std::string ObjectID;
};
KESTROVA_JSON(RemoteObject, M("type", &Self::Type), M("subtype", &Self::Subtype),
              M("className", &Self::ClassName), M("value", &Self::Value),
              M("description", &Self::Description), M("objectId", &Self::ObjectID))

struct EvalOptions {
  bool AwaitPromise = true;
  bool ReturnByValue = true;
  bool UserGesture = false;
  std::string ObjectGroup;
};

// Emulation.setDeviceMetricsOverride.
struct DeviceMetrics {
  int64_t Width = 0;
  int64_t Height = 0;
  double DeviceScaleFactor = 0;
  bool Mobile = false;
  int64_t ScreenWidth = 0;   // 0: not sent
  int64_t ScreenHeight = 0;  // 0: not sent
};

struct ScreenshotOptions {
  std::string Format = "png";  // "png", "jpeg", "webp"
  int Quality = 0;             // jpeg/webp only; 0: not sent
  bool FromSurface = true;
  bool CaptureBeyondViewport = false;
};

struct ScreencastOptions {
  std::string Format = "jpeg";
  int Quality = 85;
  int64_t MaxWidth = 0;   // 0: not sent
  int64_t MaxHeight = 0;  // 0: not sent
  int64_t EveryNthFrame = 0;
};

// Page.ScreencastFrameMetadata.
struct ScreencastMetadata {
  double OffsetTop = 0;
  double PageScaleFactor = 1;
  double DeviceWidth = 0;
  double DeviceHeight = 0;
  double ScrollOffsetX = 0;
  double ScrollOffsetY = 0;
  double Timestamp = 0;
};
KESTROVA_JSON(ScreencastMetadata, M("offsetTop", &Self::OffsetTop),
              M("pageScaleFactor", &Self::PageScaleFactor), M("deviceWidth", &Self::DeviceWidth),
              M("deviceHeight", &Self::DeviceHeight), M("scrollOffsetX", &Self::ScrollOffsetX),
              M("scrollOffsetY", &Self::ScrollOffsetY), M("timestamp", &Self::Timestamp))

// One "Page.screencastFrame" event, decoded. Data holds the image bytes.
struct ScreencastFrame {
  std::string Data;
  ScreencastMetadata Metadata;
  int64_t SessionID = 0;  // acknowledge with AckScreencastFrame
};
base::Result<ScreencastFrame> DecodeScreencastFrame(const Event& e);

// Page.printToPDF; sizes in inches. The result is always a stream.
struct PDFOptions {
  double PaperWidth = 8.5;
  double PaperHeight = 11;
  double MarginTop = 0.4, MarginBottom = 0.4, MarginLeft = 0.4, MarginRight = 0.4;
  bool PrintBackground = false;
  bool PreferCSSPageSize = false;
  bool GenerateTaggedPDF = false;
  bool Landscape = false;
  double Scale = 1;
};

class Page : public Session {
 public:
  Page() = default;
  Page(std::shared_ptr<Conn> conn, std::string session_id, std::string target_id)
      : Session(std::move(conn), std::move(session_id), std::move(target_id)) {}

  // Page.enable (needed before waiting for page events).
  base::Status Enable(const base::Context& ctx) const;
  // The main frame's id (Page.getFrameTree).
  base::Result<std::string> MainFrameID(const base::Context& ctx) const;
  // Page.navigate and wait for the main frame's load event. A failed
  // navigation gives an error wrapping ErrNavigation.
  base::Status Navigate(const base::Context& ctx, const std::string& url) const;
  base::Status Reload(const base::Context& ctx) const;
  // Replaces the main frame's document with `html` (Page.setDocumentContent).
  base::Status SetDocumentContent(const base::Context& ctx, const std::string& html) const;
  base::Status BringToFront(const base::Context& ctx) const;

  // Runtime.evaluate. With ReturnByValue the value; errors wrap ErrScript.
  base::Result<json::Value> Evaluate(const base::Context& ctx, const std::string& expression,
                                     const EvalOptions& opts = {}) const;
  base::Result<RemoteObject> EvaluateObject(const base::Context& ctx, const std::string& expression,
                                            EvalOptions opts = {}) const;
  // Calls `declaration` (a function's source) with `args` as JSON values,
  // `this` being the page's global object; the result by value.
  base::Result<json::Value> CallFunction(const base::Context& ctx, const std::string& declaration,
                                         const std::vector<json::Value>& args = {},
                                         const EvalOptions& opts = {}) const;
  // Runtime.callFunctionOn with `this` = object_id. Each argument is either
  // a JSON value or, when it is an object {"objectId": ...}, a handle.
  base::Result<RemoteObject> CallFunctionOn(const base::Context& ctx, const std::string& object_id,
                                            const std::string& declaration,
                                            const std::vector<json::Value>& args = {},
                                            const EvalOptions& opts = {}) const;
  base::Status ReleaseObject(const base::Context& ctx, const std::string& object_id) const;
  base::Status ReleaseObjectGroup(const base::Context& ctx, const std::string& group) const;
  // Page.addScriptToEvaluateOnNewDocument: its identifier.
  base::Result<std::string> AddScriptOnNewDocument(const base::Context& ctx,
                                                   const std::string& source) const;
  base::Status RemoveScriptOnNewDocument(const base::Context& ctx, const std::string& id) const;
  // Runtime.addBinding: the page gets a function `name` whose calls arrive
  // as "Runtime.bindingCalled" events.
  base::Status AddBinding(const base::Context& ctx, const std::string& name) const;

  base::Status SetDeviceMetrics(const base::Context& ctx, const DeviceMetrics& m) const;
  base::Status ClearDeviceMetrics(const base::Context& ctx) const;
  base::Status SetFocusEmulation(const base::Context& ctx, bool enabled) const;
  // Network.setUserAgentOverride; `metadata` (UserAgentMetadata) may be null.
  base::Status SetUserAgent(const base::Context& ctx, const std::string& ua,
                            const json::Value& metadata = nullptr) const;

  // Page.captureScreenshot: the image bytes.
  base::Result<std::string> Screenshot(const base::Context& ctx, const ScreenshotOptions& o = {}) const;
  base::Status StartScreencast(const base::Context& ctx, const ScreencastOptions& o = {}) const;
  base::Status StopScreencast(const base::Context& ctx) const;
  base::Status AckScreencastFrame(const base::Context& ctx, int64_t frame_session) const;

  // Page.setInterceptFileChooserDialog: choosers arrive as
  // "Page.fileChooserOpened" events instead of opening a dialog.
  base::Status SetInterceptFileChooser(const base::Context& ctx, bool enabled) const;
  // Page.handleJavaScriptDialog.
  base::Status HandleDialog(const base::Context& ctx, bool accept, const std::string& prompt = {}) const;

  // Page.printToPDF with transferMode "ReturnAsStream": the stream handle.
  // Read it with ReadStream; close it with CloseStream on every way out.
  base::Result<std::string> PrintToPDF(const base::Context& ctx, const PDFOptions& o) const;
};

// The whole stream (IO.read until eof, base64 chunks decoded). Does not
// close it.
base::Result<std::string> ReadStream(const base::Context& ctx, const Session& s,
                                     const std::string& handle);
base::Status CloseStream(const base::Context& ctx, const Session& s, const std::string& handle);

}  // namespace kestrova::cdp
