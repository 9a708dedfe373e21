#pragma once
// The game package query's reply: read by the field rules of the publisher's
// API and handed to one of the query's two callbacks.

#include <string>

#include "sdk/api/api.h"

namespace ObrelSdk {

// Calls onSuccess with the package of a reply whose "code" is 0, or onFailure
// with the reason it cannot; either may be empty. onFailure also hears of a
// standard exception that onSuccess raises. Throws only what onFailure throws.
void deliverPackageReply(const std::string& reply, const Api::GetPackSuccCallBack& onSuccess,
                         const Api::GetPackFailCallBack& onFailure);

}  // namespace ObrelSdk
