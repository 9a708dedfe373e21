/*
 * Runs one game package query. It builds the signed body and URL from a short-lived request object
 * and posts them on a worker thread. The reply or failure then goes to the callbacks held in this
 * object. Both handlers run on that worker thread, and both use this.
 */
#include "sdk/api/api.h"

#include "platform/debug_output.h"
#include "sdk/api/get_harrowen_game_request.h"
#include "sdk/api/package_reply.h"

namespace ObrelSdk {
namespace {

using vyrn::platform::debugOutput;

}  // namespace

void Api::getHarrowenGamePackage() {
  std::string body;
  std::string url;
  {
    const GetHarrowenGameRequest request;
    body = request.getPostContent();
    url = request.getPostUrl();
  }
  debugOutput("Api::getHarrowenGamePackage, postUrl = " + url);
  BasePcRequest::postAsync(
      url, body, [this](std::string reply) { onPostSuccess(std::move(reply)); },
      [this](std::string message) { onPostFailure(std::move(message)); });
}

// Both callbacks are read from the members when the reply arrives, not when the query starts.
void Api::onPostSuccess(std::string reply) { deliverPackageReply(reply, m_GetPackSuccCallBack, m_GetPackFailCallBack); }

void Api::onPostFailure(std::string message) {
  // Without a failure callback the message is neither logged nor reported.
  if (!m_GetPackFailCallBack) return;
  debugOutput(message);
  m_GetPackFailCallBack(message);
}

}  // namespace ObrelSdk
