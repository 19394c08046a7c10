/*
 * Creates the shared request record on the first instance() call.
 */
#include "DialogRequest.h"

namespace qkxp {

DialogRequest& DialogRequest::instance() {
    static DialogRequest request;
    return request;
}

} // namespace qkxp
