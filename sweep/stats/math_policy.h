// How the sweep calls Boost.Math: a value out of a distribution's domain or
// range is answered with a number (NaN or infinity), never thrown, since
// the sweep handles no exceptions.
#pragma once

#include <boost/math/distributions/students_t.hpp>
#include <boost/math/policies/policy.hpp>

namespace sweep {

using QuietMath = boost::math::policies::policy<boost::math::policies::domain_error<boost::math::policies::ignore_error>,
                                                boost::math::policies::overflow_error<boost::math::policies::ignore_error>,
                                                boost::math::policies::evaluation_error<boost::math::policies::ignore_error>>;

using StudentT = boost::math::students_t_distribution<double, QuietMath>;

}  // namespace sweep
