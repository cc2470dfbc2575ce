/* Included by GoogleTest's headers on macOS; nothing of it is used here. */
#pragma once
