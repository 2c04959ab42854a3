// The QApplication of the tests ends before the program's static objects do.
#include <gtest/gtest.h>

#include "tests/app/AppFixture.h"

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void TearDown() override {
        delete TestAppInstance();
        TestAppInstance() = nullptr;
    }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
