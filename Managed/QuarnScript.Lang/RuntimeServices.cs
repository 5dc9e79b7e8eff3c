namespace QuarnScript.Lang
{
    // Conversions the script language applies where C# would need a cast.
    public static class RuntimeServices
    {
        public static int ToInt(object value)
        {
            return System.Convert.ToInt32(value, System.Globalization.CultureInfo.InvariantCulture);
        }

        public static float ToFloat(object value)
        {
            return System.Convert.ToSingle(value, System.Globalization.CultureInfo.InvariantCulture);
        }
    }
}
