/*
 * Registers a global test environment whose teardown deletes the shared application object and
 * resets its pointer to null.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

class ApplicationEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        delete uitest::appInstance();
        uitest::appInstance() = nullptr;
    }
};

[[maybe_unused]] const ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

} // namespace
