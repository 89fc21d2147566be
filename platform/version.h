// The version every program prints for --version.
#pragma once

constexpr const char* OrvaVersion = "0.13.0";
