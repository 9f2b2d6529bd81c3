#include <QCoreApplication>

#include <gtest/gtest.h>

// The helpers under test run the event loop and read the program's path.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
