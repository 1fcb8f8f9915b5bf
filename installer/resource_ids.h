// Resource identifiers of the setup program.
#pragma once

#define IDI_APP 1
