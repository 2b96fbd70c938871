#pragma once

// Inside the cloud client only: what its two sources share of a request.

#include "app/cloud/ServiceClient.h"
#include "platform/HttpsRequest.h"

#include <string>

namespace caldrix {

struct ServiceClient::Prepared {
    std::string url;
    HttpsRequest::Options options;
    HttpsRequest request;
};

} // namespace caldrix
