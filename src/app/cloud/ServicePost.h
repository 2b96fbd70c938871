#pragma once

// Inside the cloud client only: what its two sources share of a request.

#include "HttpsRequest.h"
#include "ServiceClient.h"

#include <string>

namespace caldrix {

struct ServiceClient::Prepared {
    std::string url;
    HttpsRequest::Options options;
    HttpsRequest request;
};

} // namespace caldrix
