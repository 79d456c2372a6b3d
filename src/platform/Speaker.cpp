/*
 * Supplies a speaker whose speak and stop do nothing, so every speech request passes silently.
 */
#include "show/Speaker.h"

namespace lyr
{

namespace
{
    class SilentSpeaker : public Speaker
    {
    public:
        void speak (const std::string&) override {}
        void stop() override {}
    };
}

std::shared_ptr<Speaker> createSpeaker()
{
    return std::make_shared<SilentSpeaker>();
}

} // namespace lyr
