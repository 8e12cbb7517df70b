// EXPECT_THROW_MSG(statement, type, message): the statement raises an exception of the type (or
// one derived from it) whose what() is exactly the message. One failure names what happened
// instead: nothing raised, another type, another message.
#pragma once

#include <gtest/gtest.h>

#include <string>

#define EXPECT_THROW_MSG(statement, type, message)                                                 \
    do {                                                                                           \
        try {                                                                                      \
            statement;                                                                             \
            ADD_FAILURE() << #statement " raised nothing; expected " #type;                        \
        } catch (const type &fvCaught) {                                                           \
            EXPECT_EQ(std::string(fvCaught.what()), std::string(message)) << #statement;           \
        } catch (const std::exception &fvOther) {                                                  \
            ADD_FAILURE() << #statement " raised another exception: " << fvOther.what();           \
        } catch (...) {                                                                            \
            ADD_FAILURE() << #statement " raised something that is not an exception";              \
        }                                                                                          \
    } while (false)
