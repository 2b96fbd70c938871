/*
 * Helpers for answers and failures: one turns a caught exception into display text, the other
 * takes a reply's JSON and refuses a bare string, number or null.
 */
#include "app/cloud/CloudSteps.h"

#include "app/cloud/ServiceClient.h"
#include "core/base/Json.h"
#include "core/base/PlatformError.h"
#include "core/cloud/CloudServiceRecords.h"

namespace caldrix::cloudSteps {

std::string describe(std::exception_ptr failure) {
    try {
        // Needs a non-null failure. The first matching handler wins, so std::exception must stay
        // below the specific types.
        std::rethrow_exception(failure);
    } catch (const CloudServiceError &error) {
        return error.message();
    } catch (const PlatformError &error) {
        return error.description();
    } catch (const std::exception &error) {
        return error.what();
    } catch (...) {
    }
    return PlatformError(PlatformError::Code(0)).description();
}

nlohmann::json readAnswer(CloudReply &reply) {
    nlohmann::json answer = std::move(reply.json());
    if (!answer.is_object() && !answer.is_array())
        throw JsonSyntaxError();
    return answer;
}

} // namespace caldrix::cloudSteps
