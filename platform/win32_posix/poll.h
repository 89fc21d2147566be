// Included by code that also runs on POSIX systems; nothing here on Windows needs poll().
#pragma once
